#pragma once
// StorePropertyPanel: the property panel for clips of the open library, the
// one the inspectors, the clip page and the bulk edit sheet embed. It reads
// the clips' tag ids and stored values from the store (again whenever the
// sorted clip ids, the store's revision or its value writes under way
// change, so a value on its way shows at once) and shows a PropertyPanel
// over them: without a draft its operations write to the store at once and
// refresh every window; with a draft (set by the owner, who applies it)
// they record draft edits, and the panel shows the clips as if the draft
// were applied, always editable.
//
// More clips than ClipProperties::kMostReadInline are read off the GUI
// thread: until the read lands, isReading() holds and the panel goes on
// showing what it showed of the same clips (after a store change), or
// nothing for other clips; a read overtaken by another change (new clips, a
// new revision) is dropped when it lands.
//
// Host it like this:
//   auto *panel = new StorePropertyPanel(store, parent);
//   panel->setHeader(QStringLiteral("Properties"), std::nullopt);
//   panel->setItemIDs(ids);            // the clips shown
//   panel->setEditable(true);          // immediate mode only
//   panel->setDraft(draft);            // optional: edits go into the draft
//   panel->setChangeNotes(notes);      // optional, drafted mode
// The draft must outlive the panel or be cleared with setDraft(nullptr);
// when the draft is applied (aboutToApply), typed text not saved yet goes
// into it first.
//
// GUI thread only. `store` must outlive the panel.
#include "Store/PropertyTarget.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

namespace frondel {

class LibraryStore;
class PropertyDraft;
class PropertyPanel;

class StorePropertyPanel final : public QWidget
{
    Q_OBJECT

public:
    explicit StorePropertyPanel(LibraryStore &store, QWidget *parent = nullptr);

    void setItemIDs(const QSet<QString> &itemIDs);
    const QSet<QString> &itemIDs() const { return m_itemIDs; }
    void setDraft(PropertyDraft *draft);
    PropertyDraft *draft() const;
    void setEditable(bool editable);
    void setHeader(const std::optional<QString> &title, const std::optional<QString> &subtitle);
    void setManualOnly(bool manualOnly);
    void setChangeNotes(const ChangeNotes &notes);

    // The clips as stored (operations do nothing), and the target the panel
    // shows now.
    const PropertyTarget &baseTarget() const { return m_base; }
    PropertyTarget target() const;
    PropertyPanel *panel() const { return m_panel; }
    // How often the store was read (tests check that a refresh reads only
    // when the key changes).
    int readCount() const { return m_readCount; }
    // A read of the clips is under way off the GUI thread.
    bool isReading() const { return m_reading; }

signals:
    // isReading() changed.
    void readingChanged();

private:
    // What a read was made for: the same clips, revision and library need
    // no new one.
    struct ReadKey
    {
        QSet<QString> itemIDs;
        int revision = 0;
        int valueWrites = 0;
        bool open = false;
        friend bool operator==(const ReadKey &, const ReadKey &) = default;
    };

    void reloadIfNeeded();
    void readOffThread();
    void setReading(bool reading);
    void render();

    LibraryStore &m_store;
    QSet<QString> m_itemIDs;
    QPointer<PropertyDraft> m_draft;
    QList<QMetaObject::Connection> m_draftConnections;
    bool m_editable = false;
    ChangeNotes m_notes;
    std::optional<ReadKey> m_readKey;
    PropertyTarget m_base;
    int m_readCount = 0;
    quint64 m_readGeneration = 0;
    bool m_reading = false;
    PropertyPanel *m_panel = nullptr;
};

} // namespace frondel
