#include "Views/Inspector/StorePropertyPanel.h"

#include "Store/LibraryStore.h"
#include "Store/PropertyDraft.h"
#include "Store/PropertyTargets.h"
#include "Views/Inspector/PropertyPanel.h"

#include <QVBoxLayout>

namespace frondel {

StorePropertyPanel::StorePropertyPanel(LibraryStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_panel = new PropertyPanel(store, this);
    column->addWidget(m_panel);
    connect(&m_store, &LibraryStore::revisionChanged, this, &StorePropertyPanel::render);
    // A value written off the GUI thread shows while it is on its way.
    connect(&m_store, &LibraryStore::valueWritesChanged, this, &StorePropertyPanel::render);
    connect(&m_store, &LibraryStore::catalogChanged, this, &StorePropertyPanel::render);
    connect(&m_store, &LibraryStore::libraryChanged, this, &StorePropertyPanel::render);
    render();
}

void StorePropertyPanel::setItemIDs(const QSet<QString> &itemIDs)
{
    if (itemIDs == m_itemIDs && !m_readKey.isEmpty())
        return;
    m_itemIDs = itemIDs;
    render();
}

void StorePropertyPanel::setDraft(PropertyDraft *draft)
{
    if (draft == m_draft)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_draftConnections))
        disconnect(connection);
    m_draftConnections.clear();
    m_draft = draft;
    if (draft) {
        for (auto signal : {&PropertyDraft::addedTagIDsChanged, &PropertyDraft::removedTagIDsChanged,
                            &PropertyDraft::scalarsChanged})
            m_draftConnections << connect(draft, signal, this, &StorePropertyPanel::render);
        // Text typed under the save delay goes into the draft before it is
        // written.
        m_draftConnections << connect(draft, &PropertyDraft::aboutToApply, m_panel, &PropertyPanel::commitPendingEdits);
        m_draftConnections << connect(draft, &QObject::destroyed, this, &StorePropertyPanel::render, Qt::QueuedConnection);
    }
    render();
}

PropertyDraft *StorePropertyPanel::draft() const { return m_draft.data(); }

void StorePropertyPanel::setEditable(bool editable)
{
    m_editable = editable;
    render();
}

void StorePropertyPanel::setHeader(const std::optional<QString> &title, const std::optional<QString> &subtitle)
{
    m_panel->setHeader(title, subtitle);
}

void StorePropertyPanel::setManualOnly(bool manualOnly)
{
    m_panel->setManualOnly(manualOnly);
}

void StorePropertyPanel::setChangeNotes(const ChangeNotes &notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    render();
}

void StorePropertyPanel::reloadIfNeeded()
{
    const QString key = PropertyTargets::readKey(m_itemIDs, m_store.revision()) + QLatin1Char('|')
                        + QString::number(m_store.valueWritesGeneration())
                        + (m_store.hasLibrary() ? QString() : QStringLiteral("|closed"));
    if (key == m_readKey)
        return;
    m_readKey = key;
    ++m_readCount;
    m_base = PropertyTargets::fromClips(m_itemIDs, m_store.tagIDs(m_itemIDs), m_store.fieldValues(m_itemIDs),
                                        m_store.scalarFields());
}

PropertyTarget StorePropertyPanel::target() const
{
    if (m_draft)
        return PropertyTargets::drafted(m_base, m_store, *m_draft, m_notes);
    return PropertyTargets::immediate(m_base, m_store, m_itemIDs);
}

void StorePropertyPanel::render()
{
    reloadIfNeeded();
    m_panel->setEditable(m_draft ? true : m_editable);
    m_panel->setTarget(target());
}

} // namespace frondel
