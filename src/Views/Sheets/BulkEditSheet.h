#pragma once
// BulkEditSheet: edits the name, the description and the properties of
// many clips at once. Every edit goes into the sheet's own PropertyDraft
// (made empty with the sheet, dropped with it); the notes under each field
// say what applying would change (BulkChanges), and "Apply to N Clips"
// (Return; disabled while nothing would change) applies the whole draft and
// closes. Text typed into a property counts from its first keystroke,
// before its block saves it into the draft; Apply saves it first. "Cancel" (Escape) closes without writing; only tags created by
// name while typing stay in the library. Return and Escape inside a field
// act only on that field. Closing sets the browser's showBulkEdit to false.
//
// Over more clips than ClipProperties::kMostReadInline, the selected
// entries are picked from the window's list off the GUI thread (the name
// and description fields appear once they are known), and the clips' tags
// and values are read, and the notes counted, off it too: until a read
// lands (the sheet's own, or its property panel's) the footer shows
// "Reading N clips…" with a spinner and Apply waits (isReading()); the
// notes shown stay those of the last count. A count
// overtaken by a newer edit is dropped when it lands. Apply writes the
// draft off the GUI thread as one transaction (applyInBackground()); the
// sheet closes at once and the windows republish when it has landed.
//
// GUI thread only. `store` and `browser` must outlive the sheet.
#include "Store/BulkChanges.h"

#include <QDialog>
#include <QSet>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace frondel {

class BrowserState;
class ChangeNotesList;
class DraftNameField;
class DraftTextBox;
class LibraryStore;
class PropertyDraft;
class SelectionMosaic;
class StorePropertyPanel;

class BulkEditSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 560;
    static constexpr int kMinimumScrollHeight = 240;
    static constexpr int kMaximumScrollHeight = 460;

    BulkEditSheet(LibraryStore &store, BrowserState &browser, const QSet<QString> &itemIDs, QWidget *parent = nullptr);

    // Edit Clip… over several selected clips: sets the browser's
    // showBulkEdit unless one of `ids` (its selection) is queued for or in
    // AI processing. Over a few clips the store's batch answers at once;
    // over more, the clips with the AI are read off the GUI thread, and the
    // sheet comes once that read lands, if the library and the selection
    // are still the ones asked about.
    static void showUnlessWithAI(LibraryStore &store, BrowserState &browser, const QSet<QString> &ids);

    PropertyDraft &draft() const { return *m_draft; }
    const BulkChanges &changes() const { return m_changes; }
    QString countText() const;
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The name and description fields and their notes: null until the
    // selected clips are picked (at once over a few clips).
    DraftNameField *nameField() const { return m_name; }
    DraftTextBox *descriptionBox() const { return m_description; }
    StorePropertyPanel *propertyPanel() const { return m_panel; }
    SelectionMosaic *mosaic() const { return m_mosaic; }
    ChangeNotesList *nameNotes() const { return m_nameNotes; }
    ChangeNotesList *descriptionNotes() const { return m_descriptionNotes; }
    // The name field's prompt and whether the names differ.
    QString namePrompt() const { return m_namePrompt; }
    bool namesMixed() const { return m_namesMixed; }
    // A read of the clips is under way off the GUI thread.
    bool isReading() const { return m_reading; }

    // Applies the draft and closes; nothing while there are no changes.
    void apply();
    // Escape and the window's close: closes without writing.
    void reject() override;

signals:
    // isReading() changed.
    void readingChanged();

private:
    void refreshChanges();
    // Reads and counts off the GUI thread; `read` says what is to be read.
    void countOffThread(const BulkChanges::ToRead &read);
    void showChanges(BulkChanges changes);
    // Whether the sheet's own read (the picking or a count) is under way.
    void setReading(bool counting);
    void showReading();
    void close(int result);

    // The selected clips the window lists, in its order, and what their
    // names and descriptions share.
    struct Picked
    {
        EntryList entries;
        QString name;        // the one name they all have, else empty
        QString description; // the same for descriptions
        bool namesMixed = false;
        bool descriptionsMixed = false;
    };
    // Any thread.
    static Picked pick(const EntryList &items, const QSet<QString> &ids);
    void pickOffThread();
    // Fills in the mosaic and the name and description blocks.
    void showPicked(const Picked &picked);

    LibraryStore &m_store;
    BrowserState &m_browser;
    const QSet<QString> m_itemIDs;
    // The selected clips the window lists, taken once at opening.
    EntryList m_entries;
    PropertyDraft *m_draft = nullptr;
    BulkChanges::Source m_clips;
    BulkChanges m_changes;
    QString m_namePrompt;
    bool m_namesMixed = false;
    bool m_closed = false;
    bool m_reading = false;  // shown: some read is under way
    bool m_counting = false; // a count's read
    bool m_picking = false;
    quint64 m_countGeneration = 0;

    SelectionMosaic *m_mosaic = nullptr;
    DraftNameField *m_name = nullptr;
    DraftTextBox *m_description = nullptr;
    ChangeNotesList *m_nameNotes = nullptr;
    ChangeNotesList *m_descriptionNotes = nullptr;
    StorePropertyPanel *m_panel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_stack = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_spinner = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
};

} // namespace frondel
