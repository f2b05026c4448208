#include "Views/Inspector/StorePropertyPanel.h"

#include "Library/Library.h"
#include "Store/ClipProperties.h"
#include "Store/LibraryStore.h"
#include "Store/PropertyDraft.h"
#include "Store/PropertyTargets.h"
#include "Support/OffThread.h"
#include "Views/Inspector/PropertyPanel.h"

#include <QThreadPool>
#include <QVBoxLayout>

namespace frondel {

namespace {

// A selection whose ids are freed where they are let go of.
bool isSmallSelection(const QSet<QString> &ids) { return ids.size() <= ClipProperties::kMostReadInline; }

} // namespace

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
    if (itemIDs == m_itemIDs && m_readKey)
        return;
    replaceOnPool(m_itemIDs, itemIDs, isSmallSelection);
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
    // The sets compare by their shared data first, so an unchanged selection
    // of a whole library costs nothing here. A value write given or landed
    // reads again: the panel shows values on their way.
    ReadKey key{m_itemIDs, m_store.revision(), m_store.valueWritesGeneration(), m_store.hasLibrary()};
    if (key == m_readKey)
        return;
    const bool sameClips = m_readKey && m_readKey->itemIDs == m_itemIDs;
    replaceOnPool(m_readKey, std::optional<ReadKey>(std::move(key)),
                  [](const std::optional<ReadKey> &old) { return !old || isSmallSelection(old->itemIDs); });
    ++m_readCount;
    ++m_readGeneration;
    if (m_store.hasLibrary() && m_itemIDs.size() > ClipProperties::kMostReadInline) {
        // Other clips' properties are not shown as these clips' meanwhile.
        if (!sameClips)
            PropertyTargets::replace(m_base, PropertyTarget{});
        readOffThread();
        return;
    }
    if (!m_store.hasLibrary()) {
        // Closed: the clips still selected hold nothing any more, and a
        // whole library's selection is not walked to find that out.
        PropertyTargets::replace(m_base, PropertyTarget{});
        setReading(false);
        return;
    }
    PropertyTargets::replace(m_base, PropertyTargets::fromClips(m_itemIDs, m_store.tagIDs(m_itemIDs),
                                                                m_store.fieldValues(m_itemIDs), m_store.scalarFields()));
    setReading(false);
}

void StorePropertyPanel::readOffThread()
{
    setReading(true);
    const quint64 generation = m_readGeneration;
    // What the read found, and the panel's target made of it as stored.
    struct Read
    {
        QHash<QString, QSet<qint64>> tags;
        QList<MediaFieldValue> rows;
        PropertyTarget target;
    };
    const QList<Field> scalarFields = m_store.scalarFields();
    runOffThread<Read>(
        workPool(), this,
        [database = m_store.library()->database(), ids = m_itemIDs, scalarFields,
         overlay = m_store.valueOverlay()]() {
            ClipProperties::Held held = ClipProperties::held(*database, ids);
            // Values still on their way are laid over what was stored: read
            // after they were given, so a write given later reads again.
            overlay(ids, held.valueRows);
            Read read{std::move(held.tagIDs), std::move(held.valueRows), {}};
            read.target = PropertyTargets::fromClips(ids, read.tags, ClipProperties::byField(read.rows), scalarFields);
            return read;
        },
        [this, generation](Result<Read> result) {
            std::optional<Read> read;
            try {
                read = std::move(result).get();
            } catch (...) {
                // Out of memory: nothing to show.
            }
            // A whole library's tags and rows are freed off the GUI thread.
            const auto letGo = [&read] {
                if (read)
                    letGoOn(workPool(), std::move(*read), [](const Read &) { return false; });
            };
            if (generation != m_readGeneration) {
                letGo();
                return; // the clips or the store moved on: a newer read is out
            }
            if (!read) {
                PropertyTargets::replace(m_base, PropertyTarget{});
            } else {
                PropertyTargets::replace(m_base, read->target);
            }
            letGo();
            setReading(false);
            render();
        });
}

void StorePropertyPanel::setReading(bool reading)
{
    if (reading == m_reading)
        return;
    m_reading = reading;
    emit readingChanged();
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
