#pragma once
// MultiSelectionInspector: two or more selected clips. A stack of their
// thumbnails; the head (status dropdown, the AI menu "Tag All with AI (n)"
// / "Tag Empty with AI (n)", the bulk edit button, the actions menu),
// "n clips selected", the working box (clips with the AI, Cancel) and the
// failed box (Retry); the shared description, the files summary and the
// read-only properties of the selection.
//
// The batch covers the selected clips the window lists; the count, export
// and trash take every selected id. It follows the selection and the store
// itself (refresh()), so a new selection of the same size shows its own
// clips. "Tag Empty" is disabled (with 0) when the store cannot tell which
// clips hold something. Retry goes through AIDraftButton::request: failed
// clips may hold the user's own work, so it asks before replacing it.
//
// A selection of more than ClipProperties::kMostReadInline clips (a whole
// library's) is summed up off the GUI thread, the property panel's read
// beside it, so select all never holds the window: until both have landed
// for a new selection, the head's batch controls are disabled, the stack
// and the sections are empty and "Reading n clips…" stands above them; a read
// of the same selection again (after a store change) keeps what is shown
// until it lands. A read overtaken by another refresh is dropped when it
// lands. Smaller selections are worked out at once, as they always were.
//
// Many signals ask for a refresh at once (each step of a selection, the
// list's reload, the store's revision); a selection is summed up again
// only when the selection, the list, the store's revision or the library
// differ from those of the digest shown or on its way.
//
// The bulk edit sheet opens from the edit button by setting the browser's
// showBulkEdit; the window presents the sheet whenever that flag is on.
//
// Hook for the export service built elsewhere: "Export to Folder…" emits
// exportRequested with every selected id.
//
// GUI thread only. The store and the browser state must outlive it.
#include "Models/LibraryEntry.h"
#include "Query/EntryList.h"
#include "Store/ClipBatch.h"
#include "Views/Inspector/FactGrid.h"
#include "Views/Inspector/SharedDescription.h"

#include <QSet>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace frondel {

class BrowserState;
class CloseSelectionButton;
class LibraryStore;
class SelectionStack;
class StatusDropdown;
class StorePropertyPanel;
class ToolButton;

class MultiSelectionInspector final : public QWidget
{
    Q_OBJECT

public:
    // --- Decisions (pure) ---
    struct AIMenu
    {
        int all = 0;
        std::optional<int> empty; // none when the read failed
        bool allEnabled = false;
        bool emptyEnabled = false;
        bool menuEnabled = false;
        QString allTitle;
        QString emptyTitle;
        QString help;
        friend bool operator==(const AIMenu &, const AIMenu &) = default;
    };
    // `emptyIDs`: the draftable clips that hold nothing, or none when the
    // store could not tell.
    static AIMenu aiMenu(const ClipBatch &batch, const std::optional<QSet<QString>> &emptyIDs, bool hasLibrary);
    struct EditState
    {
        bool enabled = true;
        QString help;
        friend bool operator==(const EditState &, const EditState &) = default;
    };
    static EditState editButton(const ClipBatch &batch, int count);

    // What the view shows of a selection, worked out in one pass.
    struct Digest
    {
        QSet<QString> selected;                // the selection it is of
        EntryList entries;                     // its listed clips, in list order
        ClipBatch batch;                       // of those
        std::optional<QSet<QString>> emptyIDs; // draftable clips holding nothing; none: unknown
        SharedDescription::Summary description;
        QList<Fact> files;
    };
    // Which of some clips hold something; none when that cannot be told.
    using HoldingRead = std::function<std::optional<QSet<QString>>(const QSet<QString> &)>;
    // The digest of the `selected` clips that `items` lists, in list order
    // (a few clips of a long indexed list are found by their rows). Pure
    // but for `holding`; runs on any thread. When `wanted` (asked now and
    // then) says the digest is no longer wanted, it stops at once with what
    // it has and reads no holdings.
    static Digest digest(const EntryList &items, const QSet<QString> &selected, const HoldingRead &holding,
                         const std::function<bool()> &wanted = {});

    MultiSelectionInspector(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    // Reads the selection, the batch and the empty clips again, unless
    // nothing they are made of changed.
    void refresh();
    // How many digests were started (tests check that a refresh digests
    // only when something changed).
    int digestCount() const { return m_digestCount; }
    // Lets go of the selection (the view is hidden): reads under way are
    // dropped, and the property panel no longer follows the clips.
    void clear();
    // The selection's summary or its properties are being read off the GUI
    // thread.
    bool isReading() const;

    void setPendingAI(const std::optional<QSet<QString>> &ids);
    const std::optional<QSet<QString>> &pendingAI() const { return m_pendingAI; }
    void setPendingStart(const std::optional<QSet<QString>> &ids);
    const std::optional<QSet<QString>> &pendingStart() const { return m_pendingStart; }

    const ClipBatch &batch() const { return m_batch; }
    const EntryList &entries() const { return m_entries; }
    const AIMenu &currentAIMenu() const { return m_aiState; }

    // Actions.
    void tagAll();
    void tagEmpty();
    void retryFailed();
    void cancelWithAI();
    void moveToTrash();

    // Parts.
    SelectionStack *selectionStack() const { return m_stack; }
    StatusDropdown *statusDropdown() const { return m_status; }
    ToolButton *aiToolButton() const { return m_aiButton; }
    QAction *tagAllAction() const { return m_tagAll; }
    QAction *tagEmptyAction() const { return m_tagEmpty; }
    ToolButton *editToolButton() const { return m_editButton; }
    QMenu *actionsMenu() const { return m_actions; }
    QAction *resetAction() const { return m_reset; }
    QLabel *countLabel() const { return m_countLabel; }
    QWidget *workingBox() const { return m_working; }
    QLabel *workingLabel() const { return m_workingLabel; }
    QWidget *failedBox() const { return m_failed; }
    QLabel *failedLabel() const { return m_failedLabel; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *retryButton() const { return m_retry; }
    SharedDescription *sharedDescription() const { return m_description; }
    FilesSummary *filesSummary() const { return m_files; }
    StorePropertyPanel *propertyPanel() const { return m_properties; }

signals:
    void exportRequested(const QSet<QString> &ids);
    // isReading() changed.
    void readingChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showDigest(Digest digest);
    // The head's controls from the batch, disabled while a new selection is
    // read; the sections or the reading line.
    void showControls();
    void setDigestReading(bool reading);
    void readingMayHaveChanged();

    // What a digest is made of: the same again needs no new one.
    struct DigestKey
    {
        QSet<QString> selected;
        EntryList items;
        int revision = 0;
        const void *library = nullptr;
        friend bool operator==(const DigestKey &, const DigestKey &) = default;
    };
    // A key of a whole library's selection and list is let go of on the pool.
    static bool isSmallKey(const std::optional<DigestKey> &key);

    LibraryStore &m_store;
    BrowserState &m_browser;
    int m_count = 0;
    std::optional<DigestKey> m_digestKey; // of the digest shown or on its way
    int m_digestCount = 0;
    QSet<QString> m_shownSelection; // the selection of the digest shown
    EntryList m_entries;
    ClipBatch m_batch;
    std::optional<QSet<QString>> m_emptyIDs;
    AIMenu m_aiState;
    std::optional<QSet<QString>> m_pendingAI;
    std::optional<QSet<QString>> m_pendingStart;
    quint64 m_generation = 0;
    // The generation as the pool sees it: a digest overtaken stops early.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    bool m_digestReading = false;
    bool m_readingNewSelection = false;
    bool m_reading = false; // isReading() as last announced

    SelectionStack *m_stack = nullptr;
    StatusDropdown *m_status = nullptr;
    ToolButton *m_aiButton = nullptr;
    QMenu *m_aiMenu = nullptr;
    QAction *m_tagAll = nullptr;
    QAction *m_tagEmpty = nullptr;
    ToolButton *m_editButton = nullptr;
    ToolButton *m_actionsButton = nullptr;
    QMenu *m_actions = nullptr;
    QAction *m_reset = nullptr;
    QLabel *m_countLabel = nullptr;
    QWidget *m_working = nullptr;
    QLabel *m_workingLabel = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_failed = nullptr;
    QLabel *m_failedLabel = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_readingLine = nullptr;
    QLabel *m_readingLabel = nullptr;
    QWidget *m_sections = nullptr;
    SharedDescription *m_description = nullptr;
    FilesSummary *m_files = nullptr;
    StorePropertyPanel *m_properties = nullptr;
    CloseSelectionButton *m_close = nullptr;
};

} // namespace frondel
