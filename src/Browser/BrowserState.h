#pragma once
// src/Browser: the per-window view model between the store and the widgets.
// BrowserState: the view model of one browser window or clip page window.
//
// Everything that may differ between two windows on the same library lives
// here: the sidebar row with its filters, sort and layout, the clips listed
// with their tags, ratings, values and text-match scores, the selection, the
// clip open as a page, and the requests that wait for a sheet. It reads the
// library through the store's catalog, the clip queries and the two text
// indexes, and changes it only through the store.
//
// Three memories hold a row's look, each with its own lifetime:
//   - per window, in memory (`rowStates`): the filters of every row the
//     window left, and for a saved view also its unsaved sort and layout;
//     dropped when the library changes;
//   - per library, in settings.jsonc: each shelf's look (layout, sort,
//     columns, wrapped), shared by every window; tag, yes/no and scale rows
//     use the All shelf's look. Relevance order is never stored there;
//   - per saved view, in the database: its filters and look, changed only
//     when the view is saved or updated.
//
// Relevance order: while the filters hold a text condition with text, the
// sort is relevance and the sort it replaced is remembered
// (`sortBeforeRelevance`); it comes back when the last such condition goes.
// A saved view stores that remembered sort, never relevance itself.
//
// Published state is a getter plus a `<member>Changed()` signal, emitted
// after the change and only when the value changed. Assigning the row, the
// sort or the filters runs its follow-up (row switch, shelf look, relevance)
// before the call returns; each ends in one reload.
//
// Ownership: the window owns its state (QObject child); the state borrows
// the store, which must outlive it, and registers with it when made. The
// store holds it weakly. Destruction unregisters nothing and saves nothing.
//
// Threads: GUI thread only. The list and the counts are read on the
// database's readers and published on the GUI thread when they arrive
// (isReloading(), isLoadingCounts()); so are a reload's fuzzy and
// "includes" scores, from a shared copy of the store's fuzzy index, while
// its meaning scores are taken on the GUI thread first. The query vector
// of a meaning search is computed by the embedding indexer, which makes the
// store reload the windows when it arrives. No call throws: a failed read is shown through
// LibraryStore::setPresentedError.
//
// Ask (BrowserStateAsk.cpp): one sentence becomes filters, sort and layout
// through the store's SearchPlanner. The running Ask is a generation number
// plus the planner's request handle: cancelling raises the generation (so a
// late answer is dropped) and aborts the request. The Ask panel is shown
// through the AskPanelHost seam, driven by showAskBar.
#include "AI/QuilletCall.h"
#include "Browser/AskDraft.h"
#include "Browser/BrowserClient.h"
#include "Browser/BrowserRequest.h"
#include "Store/LibraryStore.h"
#include "Store/MetadataPayload.h"
#include "Browser/PageRequest.h"
#include "Query/SidebarCounts.h"
#include "Models/ActiveFilters.h"
#include "Models/BrowserLayout.h"
#include "Models/ClipSortOrder.h"
#include "Models/LibraryEntry.h"
#include "Query/EntryList.h"
#include "Models/ClipValues.h"
#include "Models/SavedView.h"
#include "Models/Shelf.h"
#include "Models/SidebarSelection.h"
#include "Models/ViewState.h"
#include "Search/Ask/SearchPlan.h"
#include "Support/Scheduler.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace frondel {

class EditSession;
class TableColumnState;
class TrimController;

class BrowserState final : public BrowserClient
{
    Q_OBJECT

public:
    // The remembered look of one sidebar row (in memory only).
    struct RowState
    {
        ActiveFilters filters;
        ClipSortOrder sort = ClipSortOrder::newestImportFirst();
        BrowserLayout layout = BrowserLayout::Grid;
        friend bool operator==(const RowState &, const RowState &) = default;
    };

    // Files waiting for the import sheet; a new id makes each request a
    // distinct sheet.
    struct PendingImport
    {
        QUuid id;
        QStringList paths; // as received; folders are expanded by the import
        friend bool operator==(const PendingImport &, const PendingImport &) = default;
    };

    // Clips waiting for the Move to Trash confirmation.
    struct PendingDeletion
    {
        QSet<QString> ids;
        friend bool operator==(const PendingDeletion &, const PendingDeletion &) = default;
    };

    // A clip the grid or table should scroll into view; a new token makes a
    // repeated request for the same clip distinct.
    struct ScrollTarget
    {
        QString id;
        int token = 0;
        friend bool operator==(const ScrollTarget &, const ScrollTarget &) = default;
    };

    // A selection the next completed reload applies.
    struct PendingSelection
    {
        QSet<QString> ids;
        std::optional<QString> lead;
        bool scrolls = true; // whether the lead is scrolled to
    };

    using ClickModifier = LibraryStore::ClickModifier;
    using ClickModifiers = LibraryStore::ClickModifiers;

    // Fuzzy scores below this do not match.
    static constexpr double kFuzzyThreshold = 0.75;
    // A meaning match exactly at the embedder's threshold scores this; a
    // perfect one scores 1.
    static constexpr double kMeaningFloorScore = 0.6;

    // A browser window's state. Starts on the request's shelf (Library
    // without a request); `select` moves it to the All shelf and selects
    // that clip after the first reload; `page` opens that clip as its page.
    BrowserState(LibraryStore &store, const std::optional<BrowserRequest> &request, QObject *parent = nullptr);
    // A page window's state for the request's clip: no list, no counts.
    BrowserState(LibraryStore &store, const PageRequest &request, QObject *parent = nullptr);
    ~BrowserState() override;

    BrowserState(const BrowserState &) = delete;
    BrowserState &operator=(const BrowserState &) = delete;

    LibraryStore &store() const { return m_store; }
    bool isPageWindow() const { return m_isPageWindow; }

    // --- BrowserClient (the store's calls) -------------------------------------
    QUuid id() const override { return m_id; }
    // A page window closes its page; a browser window clears its selection,
    // page and pending requests, returns to the Library shelf, forgets its
    // rows and saved-view columns and enters that shelf again.
    void libraryDidChange() override;
    // Re-lists the current row (BrowserStateReload.cpp). isReloading() is
    // true from the call on, but the read starts on the next turn of the
    // event loop, once for every reload() of the turn (opening a library or
    // one edit may ask several times), with the row, sort and filters then
    // in place.
    void reload() override;
    // Re-reads the sidebar counts off the GUI thread and publishes them in
    // one step when they arrive; a newer call drops the result of an older
    // one. Empty at once in a page window or without library.
    void reloadCounts() override;
    ActiveFilters filters() const override { return m_filters; }
    // Runs the filter follow-up: relevance on for the first text condition,
    // back to the remembered sort when the last goes, then a reload. An
    // equal value does nothing.
    void setFilters(const ActiveFilters &filters) override;
    SidebarSelection sidebarSelection() const override { return m_sidebarSelection; }
    // The row switch: an equal row only reloads; another row is left
    // (remembered), the page closed and the new row entered.
    void setSidebarSelection(const SidebarSelection &selection) override;
    void removeRowState(const SidebarSelection &row) override;
    void removeViewColumns(qint64 viewId) override;
    // Replaces any pending import; an empty list does nothing.
    void requestImport(const QStringList &paths) override;

    // --- The list (BrowserStateReload.cpp) -----------------------------------------
    const EntryList &items() const { return m_items; }
    const QHash<QString, QList<qint64>> &tagIDsByItem() const { return m_tagIDsByItem; }
    const QHash<QString, qint64> &ratingByItem() const { return m_ratingByItem; }
    const QHash<QString, ClipValues> &valuesByItem() const { return m_valuesByItem; }
    // The best text-match score of each listed clip that has one, while the
    // filters hold text.
    const QHash<QString, double> &matchScoreByItem() const { return m_matchScoreByItem; }
    const SidebarCounts &sidebarCounts() const override { return m_sidebarCounts; }
    // Whether a reloadCounts() has not yet published (or failed).
    bool isLoadingCounts() const { return m_countsSettled != m_countsGeneration; }
    // Whether a reload has settled since the library changed: until then an
    // empty list is not known to be empty (isReloadingChanged() tells).
    bool hasReadList() const { return m_listRead; }
    // Whether a reload() has not yet published (or failed): its read runs
    // off the GUI thread, and the previous list stays until it publishes.
    // isReloadingChanged() tells when this changes.
    bool isReloading() const { return m_reloadSettled != m_reloadGeneration; }
    // A window's first list of a library, when it is read from the database
    // (the store's entry cache is filled by that same read), can take
    // seconds at a hundred thousand clips: with no text condition, its
    // first kListHeadSize clips are shown as soon as they are read, with
    // their tags, ratings and values, while isReloading() stays true and
    // hasReadList() false; the whole list then replaces them, and only then
    // is a selection carried over. More than a full screen of cards or rows.
    static constexpr qsizetype kListHeadSize = 500;
    // How many list reads this window has started: one per turn in which
    // reload() was asked for a read (for tests and the timing log).
    quint64 listReadsStarted() const { return m_listReadsStarted; }
    // True while the list waits for the vector of a meaning query.
    bool isSearching() const { return m_isSearching; }
    // Raises isSearching ahead of a reload that is on its way (typing in a
    // text condition); the next reload settles it.
    void beginSearching();

    // --- Rows, sort, layout (BrowserStateRows.cpp) ---------------------------------
    // The sidebar's way to make a row current: shown as pending at once and
    // entered one main-queue turn later; of rows chosen faster, only the
    // last is entered.
    void choose(const SidebarSelection &row);
    const std::optional<SidebarSelection> &pendingSidebarSelection() const { return m_pendingSidebarSelection; }

    const ClipSortOrder &sortOrder() const { return m_sortOrder; }
    // Runs the sort follow-up: a shelf (or a tag/value row's All shelf)
    // stores a sort that is not relevance into its look; a saved view keeps
    // it in memory; then a reload.
    void setSortOrder(const ClipSortOrder &order);

    // The current row's layout: a saved view's unsaved one, else its
    // shelf's stored one. Writing does not reload.
    BrowserLayout layout() const;
    void setLayout(BrowserLayout layout);
    // The layout `row` will open with.
    BrowserLayout layout(const SidebarSelection &row) const;
    // The layout of the current saved view, unsaved changes included.
    BrowserLayout viewLayout() const { return m_viewLayout; }

    // The look of the current row, relevance order included.
    ViewState viewState() const;
    // The column state of the current row: a saved view's own, else its
    // shelf's (the All shelf for every row that is no shelf).
    TableColumnState &tableColumns() const;
    TableColumnState &shelfColumns(Shelf shelf) const;
    const QHash<qint64, TableColumnState *> &viewColumns() const { return m_viewColumns; }
    // The saved view of the current row, when it is one and it exists.
    std::optional<SavedView> selectedView() const;
    // Stores the default look for the current row's shelf, resets its
    // columns and sorts newest first. The filters stay.
    void resetView();
    // The display names of the clip's tags, sorted by plain comparison.
    QStringList tagNames(const LibraryEntry &entry) const;

    const QHash<SidebarSelection, RowState> &rowStates() const { return m_rowStates; }
    const std::optional<ClipSortOrder> &sortBeforeRelevance() const { return m_sortBeforeRelevance; }

    // The Ask sentence the current filters came from; any other change of
    // the filters clears it. (Set only by the Ask flow.)
    const std::optional<QString> &filterFromAsk() const { return m_filterFromAsk; }

    // --- Selection and pasteboard (BrowserStateSelection.cpp) ------------------------
    const QSet<QString> &selectedItemIDs() const { return m_selectedItemIDs; }
    const std::optional<QString> &selectionAnchorID() const { return m_selectionAnchorID; }
    const std::optional<QString> &leadSelectionID() const { return m_leadSelectionID; }
    const std::optional<ScrollTarget> &scrollTarget() const { return m_scrollTarget; }

    // Plain: that clip alone. Shift with a listed anchor: the range from the
    // anchor. Command (or shift without one): toggles the clip. Ids not
    // listed are ignored.
    void click(const QString &itemID, ClickModifiers modifiers);
    // Moves the lead by `offset` places, stopping at both ends; `extend`
    // selects the range from the anchor. Without a listed lead, selects the
    // last clip (offset < 0) or the first.
    void moveSelection(int offset, bool extend);
    // Replaces the selection; the ids need not be listed. The first id is
    // the anchor, the last the lead.
    void select(const QStringList &ids);
    // Whether every listed clip is selected, known without looking at the
    // ids: the selection is the list's own set, as select all (or a select()
    // naming every listed clip) makes it, or such a selection was carried
    // across a reload that kept every clip of it. False says nothing either
    // way.
    bool selectsEveryListedClip() const;
    // Every listed clip; the anchor stays when set, else the first clip
    // leads the range, and the last clip is the lead. A list of at least
    // kListedIDsOffThread clips has its ids hashed on the pool when it lands.
    void selectAll();
    // Every listed clip, `anchor` and `lead` among them: what select() naming
    // every listed clip from `anchor` to `lead` makes, without the ids (the
    // table's select all keeps its current row as the lead).
    void selectAll(const QString &anchor, const QString &lead);
    static constexpr qsizetype kListedIDsOffThread = 5000;
    void clearSelection();

    std::optional<int> index(const QString &itemID) const;
    // The one selected clip when it is listed.
    std::optional<LibraryEntry> selectedItem() const;
    // The listed entries of these ids, in list order, sharing the list's
    // records (no copy of them: a whole library's selection is a context
    // menu's targets).
    EntryList entries(const QSet<QString> &ids) const;
    // The original files of the listed clips of these ids, in list order;
    // a clip whose stored path leaves the originals folder is left out.
    QList<QUrl> urls(const QSet<QString> &ids) const;
    // Puts the selected clips' original files on the clipboard as file URLs;
    // with none, the clipboard keeps its contents.
    void copySelectionToPasteboard() const;

    // --- Saved views and the filter builder (BrowserStateViews.cpp) --------------------
    // Whether the current saved view's look or filters differ from its record.
    bool selectedViewIsModified() const;
    // Back to the current view's stored filters and look, with one reload.
    void resetSelectedView();
    // Stores the filters and look as a new view and moves to it; the row
    // left keeps its sort and layout but no filters.
    void saveCurrentFiltersAsView(const QString &name);
    // Writes the filters and look into `view`; when that is not the current
    // row, this window forgets its memory of it.
    void updateViewWithCurrentFilters(const SavedView &view);

    bool showFilterBuilder() const { return m_showFilterBuilder; }
    // Starts with the default condition when there is no filter.
    void openFilterBuilder();
    // Removes the filter when it is still the untouched default one.
    void closeFilterBuilder();
    // Opens the builder and adds a fuzzy prose condition unless the top
    // level already has a text condition.
    void addTextCondition();
    void clearFilters();

    // --- Page (BrowserState.cpp) ---------------------------------------------------
    const std::optional<LibraryStore::Page> &page() const { return m_page; }
    const std::optional<LibraryEntry> &pageEntry() const { return m_pageEntry; }
    // Re-reads the page's clip; a clip that cannot be read closes the page.
    void reloadPageEntry();
    void closePage();

    const std::optional<QString> &previewItemID() const { return m_previewItemID; }
    void setPreviewItemID(const std::optional<QString> &id);
    bool showBulkEdit() const { return m_showBulkEdit; }
    void setShowBulkEdit(bool show);

    // --- Editing and preview (BrowserStateEditing.cpp) -----------------------------
    // The open edit session of the page; none outside edit mode.
    EditSession *editSession() const { return m_editSession; }
    // Drops the session unapplied (the clip page's Cancel).
    void clearEditSession();
    // A highlight name waiting for the clip page's controller.
    const std::optional<QString> &pendingHighlightName() const { return m_pendingHighlightName; }
    // Reads and clears pendingHighlightName.
    std::optional<QString> takePendingHighlightName();
    // Turns edit mode on and opens the session, or attaches `trim` to a
    // session whose controller is gone. Nothing without a page, or while
    // the page's clip is queued for or being processed by the AI.
    void beginEditing(TrimController *trim);
    // Leaves edit mode; with `save` the session's draft is applied.
    void endEditing(bool save);
    // Adds "Highlight <n + 1>" (n: the rows being edited, else the stored
    // ones) at the playhead through the session's controller, or leaves
    // the name pending until the page attaches one. Enters edit mode.
    void addHighlight();
    // The one selected listed clip, unless the AI works on it.
    std::optional<LibraryEntry> editableSelectedClip() const;
    // The listed clip of previewItemID.
    std::optional<LibraryEntry> previewItem() const;
    // Moves the preview `by` places in the list (clamped at both ends) and
    // selects that clip alone. Nothing on an empty list.
    void stepPreview(int by);
    // Whether a clip's aiState says the AI has it (queued or processing).
    static bool isBusyWithAI(const MediaItem &clip);

    // --- Pending requests, cleared by their sheets and by a library change ----------
    const std::optional<LibraryStore::ViewDropRequest> &pendingViewDrop() const { return m_pendingViewDrop; }
    void setPendingViewDrop(const std::optional<LibraryStore::ViewDropRequest> &request);
    const std::optional<PendingDeletion> &pendingDeletion() const { return m_pendingDeletion; }
    void setPendingDeletion(const std::optional<PendingDeletion> &request);
    const std::optional<PendingImport> &pendingImport() const { return m_pendingImport; }
    void setPendingImport(const std::optional<PendingImport> &request);

    // --- Metadata copy and paste (BrowserStateMetadata.cpp) -------------------------
    // Puts a snapshot of the clip's metadata on MetadataClipboard::shared();
    // a clip that cannot be read leaves the clipboard as it was.
    void copyMetadata(const QString &clipId);
    // Pastes the clipboard's payload onto the clips: the listed ones in list
    // order, then those read from the library. Writes at once when no row
    // replaces anything; otherwise stages pendingMetadataPaste for the
    // sheet. Nothing without a payload, with one from another library, or
    // when nothing would change. Over more than
    // ClipProperties::kMostReadInline clips the targets are picked, read and
    // compared off the GUI thread and the paste goes on once that lands (a
    // write then runs off it too: LibraryStore::applyMetadata()).
    void pasteMetadata(const QSet<QString> &clipIDs);
    // A paste waiting for the metadata paste sheet.
    const std::optional<MetadataPasteRequest> &pendingMetadataPaste() const { return m_pendingMetadataPaste; }
    void setPendingMetadataPaste(const std::optional<MetadataPasteRequest> &request);

    // The clip context menu's rules. "Paste Metadata" is enabled while the
    // clipboard holds a payload copied in the library open now.
    static bool canPasteMetadata(const std::optional<MetadataPayload> &payload, const LibraryStore &store);
    // "Paste Metadata" for fewer than 2 targets, else "Paste Metadata onto
    // <n> Items".
    static QString pasteMetadataTitle(qsizetype targetCount);

    // --- Ask (BrowserStateAsk.cpp) ---------------------------------------------------
    // What escapeAsk() and requestAskClose() did to the panel.
    enum class AskClose { Closed, Kept };
    // The user-defaults key of the recent sentences, newest first.
    static constexpr const char *kAskHistoryKey = "Frondel.askHistory";
    static constexpr int kAskHistoryLimit = 5;
    // How long the summary of an applied Ask stays before the bar closes.
    static constexpr std::chrono::milliseconds kAskCloseDelay{750};

    // Whether the Ask panel is shown over this window. A change to true
    // stops a running Ask, clears the note and summary and presents the
    // panel; a change to false stops a running Ask and dismisses it. An
    // equal value does nothing.
    bool showAskBar() const { return m_showAskBar; }
    void setShowAskBar(bool show);
    // The sentence being typed; the same object for the state's whole life.
    AskDraft &askDraft() const { return *m_askDraft; }
    // Recent sentences, newest first, at most five (read at creation from
    // kAskHistoryKey; each window keeps its own copy and writes it whole).
    const QStringList &askHistory() const { return m_askHistory; }
    bool isAsking() const { return m_isAsking; }
    // The words for the plan the last Ask applied.
    const std::optional<QString> &askSummary() const { return m_askSummary; }
    // The description of the last failed Ask's error.
    const std::optional<QString> &askNote() const { return m_askNote; }

    // Starts an Ask for the sentence trimmed; a blank sentence does
    // nothing. Replaces a running Ask. On an answer the outcome is applied
    // (a meaning search for the whole sentence when the plan gives
    // nothing), the sentence remembered, the summary set and the bar closed
    // kAskCloseDelay later; on a failure askNote is set and nothing else
    // changes.
    void ask(const QString &sentence);
    // Puts an outcome into effect: closes the page, picks the All shelf
    // when a condition mentions a status (else Library), sets the filters
    // (with an empty meaning condition when none targets the clip text),
    // the layout (grid by default) and the sort (relevance or newest
    // import by default), and shows the filter builder.
    void apply(const SearchPlan::Outcome &outcome);
    // The words for an outcome: "about “…”", condition labels, "<sort>
    // first", "as a table", joined with " · "; "Every clip" for nothing.
    QString summary(const SearchPlan::Outcome &outcome) const;
    // Puts the sentence first in the history (dropping entries equal to it
    // ignoring case), keeps five, stores the list.
    void remember(const QString &sentence);
    // Removes the entries equal to the sentence (case included).
    void forget(const QString &sentence);
    // A meaning search for the trimmed sentence, without the planner; then
    // the bar closes.
    void askByMeaning(const QString &sentence);
    // Hides the bar and clears the draft.
    void closeAskBar();
    // Esc in the panel: stops a running Ask (Kept), else clears a typed
    // draft (Kept), else closes the bar (Closed).
    AskClose escapeAsk();
    // A click beside the card: stops a running Ask (Kept), else closes the
    // bar (Closed).
    AskClose requestAskClose();

    // What a browser window does with AppEvents::openPageWindow: only the
    // state that is the store's active browser, and not a page window's,
    // hands the request to WindowOpener. True when it did.
    bool actOnOpenPageWindow(const PageRequest &request);

signals:
    void itemsChanged();
    void tagIDsByItemChanged();
    void ratingByItemChanged();
    void valuesByItemChanged();
    void matchScoreByItemChanged();
    // sidebarCountsChanged() is BrowserClient's.
    void isSearchingChanged();
    void isReloadingChanged();
    void pendingSidebarSelectionChanged();
    void sidebarSelectionChanged();
    void sortOrderChanged();
    void filtersChanged();
    void viewLayoutChanged();
    // layout() gave another value: the row, the view's own layout or the
    // shelf's stored look changed.
    void layoutChanged();
    void filterFromAskChanged();
    void showFilterBuilderChanged();
    void showBulkEditChanged();
    void selectedItemIDsChanged();
    void leadSelectionIDChanged();
    void scrollTargetChanged();
    void pageChanged();
    void pageEntryChanged();
    void previewItemIDChanged();
    void pendingViewDropChanged();
    void pendingDeletionChanged();
    void pendingImportChanged();
    void pendingMetadataPasteChanged();
    void editSessionChanged();
    void showAskBarChanged();
    void askHistoryChanged();
    void isAskingChanged();
    void askSummaryChanged();
    void askNoteChanged();

private:
    // Fields shared by both constructors, then registration.
    BrowserState(LibraryStore &store, bool isPageWindow, QObject *parent);
    void assertGuiThread() const;

    // --- Rows (BrowserStateRows.cpp) ---
    void switchRows(const SidebarSelection &previous);
    void leave(const SidebarSelection &row);
    void enter(const SidebarSelection &row);
    void afterSortChange(const ClipSortOrder &previous);
    void afterFiltersChange(const ActiveFilters &previous);
    // Assigns sortOrder and runs its follow-up.
    void assignSortOrder(const ClipSortOrder &order);
    void assignFilters(const ActiveFilters &filters);
    // Remembers the sort and turns relevance order on.
    void turnRelevanceOn();
    // The stored look of a shelf (the default look when it has none).
    ViewState storedLook(Shelf shelf) const;
    void storeShelfLook(Shelf shelf, const std::function<void(ViewState &)> &change);
    void setViewLayout(BrowserLayout layout);
    // Emits layoutChanged() when layout() differs from the last one told.
    void noteLayout();
    void setPendingSidebarSelection(const std::optional<SidebarSelection> &row);
    void setFilterFromAsk(const std::optional<QString> &sentence);

    // --- Reload (BrowserStateReload.cpp) ---
    struct Shown;
    struct ReloadOutcome;
    // Puts a reload's outcome in place: the list and its maps, the match
    // scores, isSearching settled, the page's clip, the selection kept.
    void publish(ReloadOutcome &outcome, const Shown &shown);
    // Shows a first list's head (see kListHeadSize) unless the reload of
    // `generation` was overtaken or a list is shown already.
    void publishHead(quint64 generation, ClipQuery::Listing &&head, double askedAt);
    // Raise the reload generation / settle one, announcing isReloading()'s
    // changes.
    quint64 beginReload();
    void settleReload(quint64 generation);
    // The deferred half of reload(): scores the meaning conditions and
    // starts the read, for the newest reload() when it still waits for one.
    void startListRead();
    void setItems(EntryList items);
    void setIsSearching(bool searching);
    void setSidebarCounts(const SidebarCounts &counts);
    void setMatchScores(QHash<QString, double> scores);

    // --- Selection (BrowserStateSelection.cpp) ---
    // Keeps the listed part of the selection after a reload, or applies the
    // pending selection. A list from a read comes with its rows by id, which
    // answer what is listed.
    // `listedInRead`: a selection the read found wholly listed in this list
    // (a share of it, or empty): when it is still the selection, no clip of
    // it is looked up here.
    void carrySelectionAcrossReload(const QSet<QString> &listedInRead = {});
    void setSelection(const QSet<QString> &ids, const std::optional<QString> &anchor,
                      const std::optional<QString> &lead);
    void setSelectedItemIDs(const QSet<QString> &ids);
    // The set of every listed id; hashed here unless the list's is ready.
    const QSet<QString> &listedIDs();
    // Whether `ids` are known to be every listed id without looking at them:
    // the listed ids' own set (shared with it, as select all hands it out),
    // or the selection while it is known to cover the list.
    bool isListedIDsSet(const QSet<QString> &ids) const;
    // The ids of the rows from `a` to `b` (either way round, both in the list).
    QSet<QString> idsBetween(int a, int b);
    // Whether `ids` are the listed clips' ids, each once (in any order);
    // answered for a list with its rows by id, else false.
    bool namesEveryListedClip(const QStringList &ids) const;
    // Unless the set is of the current list already: forgets the last
    // list's and, for a long list, hashes the new one on the pool.
    void startListedIDs();
    // Forgets the last list's set (let go on the pool) for the current list's.
    quint64 adoptListedIDsList();
    // The current list holds the same clips as the one the set is of: the
    // set is kept as the current list's.
    void keepListedIDs();
    void setLeadSelectionID(const std::optional<QString> &id);
    void requestScroll(const QString &id);

    // --- Views (BrowserStateViews.cpp) ---
    // The look to store for a view: the current one with relevance replaced
    // by the sort it stands for.
    ViewState lookToStore() const;
    std::optional<FilterNode> startingFilter() const;
    void setShowFilterBuilder(bool show);

    // --- Page ---
    void setPage(const std::optional<LibraryStore::Page> &page);
    void setPageEntry(const std::optional<LibraryEntry> &entry);

    // Set once at construction.
    LibraryStore &m_store;
    const QUuid m_id = QUuid::createUuid();
    const bool m_isPageWindow;
    std::map<Shelf, TableColumnState *> m_shelfColumns; // children, one per shelf, never replaced

    // GUI thread only: published.
    // The rest of pasteMetadata() once the changes are known.
    void pasteMetadataChanges(const MetadataPayload &payload, const EntryList &targets, const QSet<QString> &targetIDs,
                              const QList<MetadataFieldChange> &changes);
    EntryList m_items;
    QHash<QString, QList<qint64>> m_tagIDsByItem;
    QHash<QString, qint64> m_ratingByItem;
    QHash<QString, ClipValues> m_valuesByItem;
    QHash<QString, double> m_matchScoreByItem;
    SidebarCounts m_sidebarCounts;
    // Raised by every reloadCounts(); a read that started under another
    // value publishes nothing.
    quint64 m_countsGeneration = 0;
    quint64 m_countsSettled = 0; // the generation last published or failed
    // Raised by every reload(); a read that started under another value
    // publishes nothing.
    quint64 m_reloadGeneration = 0;
    bool m_listRead = false;
    quint64 m_reloadSettled = 0; // the generation last published, failed or settled without a read
    bool m_listReadQueued = false; // a startListRead() is queued for this turn's reload() calls
    double m_listReadAskedAt = 0; // Timing::now() of the first reload() it serves
    quint64 m_listReadsStarted = 0;
    bool m_isSearching = false;
    std::optional<SidebarSelection> m_pendingSidebarSelection;
    SidebarSelection m_sidebarSelection; // the Library shelf
    ClipSortOrder m_sortOrder = ClipSortOrder::newestImportFirst();
    ActiveFilters m_filters;
    BrowserLayout m_viewLayout = BrowserLayout::Grid;
    std::optional<QString> m_filterFromAsk;
    bool m_showFilterBuilder = false;
    bool m_showBulkEdit = false;
    QSet<QString> m_selectedItemIDs;
    // The selection was found to hold every listed clip, each once (a
    // selection of every clip carried across a reload, while the new list's
    // set is still being hashed); dropped when either changes.
    bool m_selectionCoversList = false;
    // Every id of `m_items` as a set, for select all: hashed off the GUI
    // thread once a long list lands (kListedIDsOffThread clips or more),
    // else when select all first asks; empty until then.
    QSet<QString> m_listedIDs;
    EntryList m_listedIDsOf;           // the list whose ids they are (or are being hashed)
    quint64 m_listedIDsGeneration = 0; // raised by every new list
    bool m_listedIDsReady = false;     // m_listedIDs holds m_listedIDsOf's ids
    std::optional<QString> m_leadSelectionID;
    std::optional<ScrollTarget> m_scrollTarget;
    std::optional<LibraryStore::Page> m_page;
    std::optional<LibraryEntry> m_pageEntry;
    std::optional<QString> m_previewItemID;
    std::optional<LibraryStore::ViewDropRequest> m_pendingViewDrop;
    std::optional<PendingDeletion> m_pendingDeletion;
    std::optional<PendingImport> m_pendingImport;
    std::optional<MetadataPasteRequest> m_pendingMetadataPaste;
    EditSession *m_editSession = nullptr; // child while set

    // GUI thread only: plain state.
    QHash<SidebarSelection, RowState> m_rowStates;
    bool m_isSwitchingRows = false;
    QHash<qint64, TableColumnState *> m_viewColumns; // children
    std::optional<ClipSortOrder> m_sortBeforeRelevance;
    bool m_applyingAsk = false;
    std::optional<QString> m_selectionAnchorID;
    int m_scrollToken = 0;
    std::optional<PendingSelection> m_pendingSelectionAfterReload;
    BrowserLayout m_toldLayout = BrowserLayout::Grid;
    std::optional<QString> m_pendingHighlightName;

    // --- Ask (BrowserStateAsk.cpp) ---
    static QStringList loadAskHistory();
    // Raises the generation, aborts the planner's request and the pending
    // close.
    void cancelAsk();
    void onPlan(quint64 generation, const QString &sentence, Result<SearchPlan> result);
    void setAskHistory(const QStringList &history);
    void setIsAsking(bool asking);
    void setAskSummary(const std::optional<QString> &summary);
    void setAskNote(const std::optional<QString> &note);

    // GUI thread only.
    AskDraft *const m_askDraft = new AskDraft(this); // child, never replaced
    bool m_showAskBar = false;
    QStringList m_askHistory = loadAskHistory();
    bool m_isAsking = false;
    std::optional<QString> m_askSummary;
    std::optional<QString> m_askNote;
    quint64 m_askGeneration = 0; // the running Ask's; raised by every cancel
    QuilletCall m_askCall;
    Scheduler::Handle m_askClose;

    // --- Editing ---
    // Publishes `session` (made a child; the previous one is deleted later).
    void setEditSession(EditSession *session);
};

} // namespace frondel
