#pragma once
// src/Store: the open library's single store and the pieces of its long jobs.
// LibraryStore: the one object through which every window reads the open
// library and through which every change to it is made.
//
// Exactly one store exists per process: the application makes it at start,
// before the first window, and keeps it until quit. It holds the open
// Library, the catalog the sidebar and editors show (properties, tags, saved
// views and their lookup maps), the clip counts, revision counters that views
// watch, the long-job slot with its progress, the one error the windows
// present, the registry of browser windows and the two text indexes (the
// fuzzy word index here, the vector index in the EmbeddingIndexer).
//
// Published state is a getter plus a `<member>Changed()` signal, emitted after
// the change and only when the value changed; the catalog fields refreshed
// together share catalogChanged().
//
// Writes: every writing operation has one shape (performWrite): nothing
// happens without a library or when the arguments leave nothing to do; the
// write is one transaction on the library's writer, on the GUI thread; a
// failure becomes one AppError in presentedError and nothing is
// republished; success runs the operation's republishing list
// (reload(), reloadCatalog() + reloadClipCounts() + every browser's
// reloadCounts(), refreshFuzzyEntries(), scheduleFuzzyRebuild(), …).
// Clip values given from the value editors (setValue(),
// writeScalarInBackground()) are the exception: they are written off the GUI
// thread, in order and before any later write, and republish when they land.
//
// Errors: only open() throws (what Library::openOrCreate throws). Every
// other operation catches at its edge and reports through presentedError,
// or absorbs the failure where documented (the refreshing reads).
//
// Sources by concern: LibraryStore.cpp (state, errors, browser registry,
// labels; open, close, recents), LibraryStorePublishing.cpp (republishing;
// live filter pruning), LibraryStoreJobs.cpp (the long-job slot), and one
// file per family of operations.
//
// Ownership: windows borrow the store (LibraryStore&) and own their browser
// states, which the store refers to weakly. The store owns the Library, the
// embedding indexer (a child QObject) and the observers.
//
// Threads: GUI thread only; public methods assert it in debug builds.
// Off-thread work gets copies and comes back through queued calls with the
// store as context.
#include "Store/BoundedTaskGroup.h"
#include "Store/ClipEntryCache.h"
#include "Store/ClipBatch.h"
#include "Store/MetadataPayload.h"
#include "Media/MetadataExtractor.h"
#include "Query/EffectiveValue.h"
#include "Media/MediaImporter.h"
#include "Models/ActiveFilters.h"
#include "Models/ClipDefaults.h"
#include "Models/ClipSortOrder.h"
#include "Models/ClipStatus.h"
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/FilterNode.h"
#include "Models/HighlightEntry.h"
#include "Models/LibraryEntry.h"
#include "Models/MediaFieldValue.h"
#include "Models/MediaItem.h"
#include "Models/MediaTime.h"
#include "Models/PropertyValue.h"
#include "Models/SavedView.h"
#include "Models/ViewState.h"
#include "Schema/PropertySchemaDocument.h"
#include "Schema/PropertySchemaImport.h"
#include "Schema/ProposedProperty.h"
#include "Support/AppError.h"
#include "Search/FuzzyIndex.h"
#include "Support/LibraryPrefs.h"
#include "Support/OffThread.h"
#include "Support/Scheduler.h"

#include <QFlags>
#include <QJsonObject>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QThreadPool;

// The meta-object's default construction and destruction need the types the
// store's unique_ptr members own.
Q_MOC_INCLUDE("Search/Embedding/Embedder.h")
Q_MOC_INCLUDE(<QThreadPool>)

namespace frondel {

class AITagger;
class AppDatabase;
struct AICall;
class BrowserClient;
class Connection;
class Embedder;
class EmbeddingIndexer;
class Library;
class LibraryChangeNotice;
class SearchPlanner;
class ValueWriteQueue;

class LibraryStore final : public QObject
{
    Q_OBJECT

public:
    // --- Nested value types -------------------------------------------------

    // The clip a window shows, and whether its page is in editing mode.
    struct Page
    {
        QString id; // clip id
        bool edit = false;
        friend bool operator==(const Page &, const Page &) = default;
    };

    // Clips dropped on a saved view, waiting for the view-drop sheet.
    struct ViewDropRequest
    {
        QUuid id = QUuid::createUuid(); // fixed at creation
        QSet<QString> itemIDs;
        qint64 viewId = 0;
        friend bool operator==(const ViewDropRequest &, const ViewDropRequest &) = default;
    };

    // While set, the root view shows the New Library sheet, starting in
    // `folder` when one was chosen.
    struct NewLibraryRequest
    {
        QUuid id = QUuid::createUuid(); // fixed at creation
        std::optional<QString> folder;
        friend bool operator==(const NewLibraryRequest &, const NewLibraryRequest &) = default;
    };

    // An entry of the browser registry; never keeps a window's state alive.
    struct WeakBrowser
    {
        QPointer<BrowserClient> browser;
    };

    // The progress of the job in the long-job slot. Each job publishes a
    // whole new record after every item it handles.
    struct ImportProgress
    {
        enum class Kind {
            Importing,
            RebuildingMetadata,
            Exporting,
            MergingAudio, // no job reports it: an export that merges audio reports Exporting
        };

        Kind kind = Kind::Importing;
        qint64 done = 0;       // items handled so far, whatever their outcome
        qint64 total = 0;      // items in the job
        qint64 duplicates = 0; // import: files the importer found already in the library
        qint64 skipped = 0;    // import: not videos or failed; export: failed clips
        bool cancelled = false; // the job saw the cancel and starts no further item

        friend bool operator==(const ImportProgress &, const ImportProgress &) = default;
    };

    // A properties file read and checked against the open library, waiting
    // for the user to import it or not. A preview without problems has a
    // document and a summary; one whose file parsed but does not fit the
    // library has the document and the problems; one whose file could not
    // be read or parsed has only the problems. The file's ids name that
    // library's properties and tags, so the preview applies to it alone.
    struct PropertySchemaImportPreview
    {
        QUuid id = QUuid::createUuid(); // new for every preview
        QString fileName;               // the file's last path component
        std::optional<PropertySchemaDocument> document;
        std::optional<PropertySchemaImport::Summary> summary;
        QStringList problems;
        // The folder of the library it was read against, links resolved
        // (Library::resolvedPath).
        QString libraryPath;
        friend bool operator==(const PropertySchemaImportPreview &, const PropertySchemaImportPreview &) = default;
    };

    // A properties file being read and checked on the thread pool, before
    // its preview exists, or applied by a write on the pool once the user
    // imports it. A file of hundreds of thousands of tags takes noticeable
    // time; the sheet shows this meanwhile.
    struct PropertySchemaImportReading
    {
        quint64 generation = 0; // new for every file picked and every apply
        QString fileName;       // the file's last path component
        bool applying = false;  // the apply's write, which can't be cancelled
        friend bool operator==(const PropertySchemaImportReading &, const PropertySchemaImportReading &) = default;
    };

    // --- Click flags (used by BrowserState::click) ---------------------------
    // The modifier keys of a click on a clip: Ctrl gives Command (toggle the
    // clip), Shift gives Shift (select the range from the anchor); other keys
    // are ignored. The values are those of the grid's ClipGridTarget flags.
    enum ClickModifier { Command = 1, Shift = 2 };
    Q_DECLARE_FLAGS(ClickModifiers, ClickModifier)

    // A file of the last import, or a clip of the last export, that failed.
    struct ImportFailure
    {
        QUuid id;
        QString filename; // import: the file's last path component; export: the clip's display name
        QString message;  // the error's description

        static ImportFailure make(const QString &filename, const QString &message)
        {
            return ImportFailure{QUuid::createUuid(), filename, message};
        }
        friend bool operator==(const ImportFailure &, const ImportFailure &) = default;
    };

    // How the store is built. The application passes the defaults; tests
    // pass their own embedder and, for the library-changed notice, a bus.
    struct Options
    {
        // The meaning-search embedder; none picks the sentence model when
        // its files are in the resources folder, else the word vectors.
        std::unique_ptr<Embedder> embedder;
        // The name of an open QDBusConnection to observe the library-changed
        // notice on; empty means the session bus.
        QString noticeConnectionName;

        // --- Ask ---
        // The Ask planner; none makes the GatewayPlanner over the open
        // library's settings and recordAICall(). Tests pass a fake.
        std::shared_ptr<SearchPlanner> planner;

        // --- Listing ---
        // Whether listings take their entries and maps from the entry cache
        // (listClips()); off, every listing reads them all from the
        // database. Tests and benchmarks compare the two ways. None means on
        // (no initializer here: the constructor's `= {}` needs none).
        std::optional<bool> cachesEntries;
    };

    // The user-defaults key of the last opened library: present exactly
    // while a library is open.
    static constexpr const char *kLibraryPathKey = "Frondel.libraryPath";
    // How long a finished import or export keeps its record on screen.
    static constexpr std::chrono::milliseconds kJobLinger{1200};
    // The pause after the last many-clip text edit before the fuzzy index
    // is rebuilt.
    static constexpr std::chrono::milliseconds kFuzzyRebuildDelay{400};
    // At most this long after an open the library's bulk background work
    // waits for a window's whole first list (it takes seconds at 100,000
    // clips on a busy machine).
    static constexpr std::chrono::milliseconds kOpenWorkDelay{10000};
    // At most this many files (or clips) of one job are worked on at once;
    // the job's children run on a pool of the store's own with this many
    // threads, so the limit holds on any machine and a long job never holds
    // the workers of the work pool that short jobs (thumbnails, probes,
    // database calls) need.
    static constexpr int kJobConcurrency = 3;

    explicit LibraryStore(Options options = {}, QObject *parent = nullptr);
    ~LibraryStore() override;

    LibraryStore(const LibraryStore &) = delete;
    LibraryStore &operator=(const LibraryStore &) = delete;

    // --- Published state ----------------------------------------------------

    // The open library, or nullptr when none is open. Valid until the next
    // open() or close().
    const Library *library() const { return m_library.get(); }
    bool hasLibrary() const { return m_library != nullptr; }

    // The catalog (catalogChanged()): every tag by name; every property by
    // sortIndex, then name; every saved view by name; and three maps of the
    // tags that have an id.
    const QList<FieldOption> &tags() const { return m_tags; }
    const QList<Field> &fields() const { return m_fields; }
    // The name of the loaded property with this id; nullopt for no id or one
    // not loaded.
    std::optional<QString> fieldName(std::optional<qint64> fieldId) const { return Field::nameIn(m_fields, fieldId); }
    const QList<SavedView> &savedViews() const { return m_savedViews; }
    const QHash<qint64, QString> &tagNamesByID() const { return m_tagNamesByID; }
    const QHash<qint64, FieldOption> &tagsByID() const { return m_tagsByID; }
    // The published catalog that condition labels name things from.
    FilterNode::LabelCatalog labelCatalog() const { return {m_fields, m_tagsByID}; }
    // "Property: Tag", or the plain tag name for the property named "Tags"
    // and for a tag whose property is not loaded.
    const QHash<qint64, QString> &tagDisplayNamesByID() const { return m_tagDisplayNamesByID; }

    // Highlights whose cached render is current, and those being rendered.
    const QSet<QString> &renderedHighlightIDs() const { return m_renderedHighlightIDs; }
    const QSet<QString> &renderingHighlightIDs() const { return m_renderingHighlightIDs; }

    // Raised by one whenever thumbnails were rewritten.
    int thumbnailEpoch() const { return m_thumbnailEpoch; }
    // Raised by one on every reload().
    int revision() const { return m_revision; }
    // Raised by one whenever an AI usage row is recorded.
    int aiUsageRevision() const { return m_aiUsageRevision; }

    // The tagging queue of the open library; nullptr while none exists.
    AITagger *aiTagger() const { return m_aiTagger; }

    // The open library's preferences; the defaults while none is open.
    const LibraryPrefs &prefs() const { return m_prefs; }

    int clipCount() const { return m_clipCount; }
    int describedClipCount() const { return m_describedClipCount; }

    // --- The clip counts' read (LibraryStorePublishing.cpp) -------------------
    // Whether a read asked for by reloadClipCounts() has not yet published:
    // the two counts above still show the last read's numbers.
    bool isReadingClipCounts() const { return m_clipCountsRead.has_value(); }

    const std::optional<NewLibraryRequest> &newLibraryRequest() const { return m_newLibraryRequest; }
    void setNewLibraryRequest(const std::optional<NewLibraryRequest> &request);

    // The fuzzy word index of every clip's text document (not published:
    // browsers reload when it changes under a text condition).
    const FuzzyIndex &fuzzyIndex() const { return m_fuzzyIndex; }
    // Whether fuzzyIndex() holds the open library's documents: false from
    // opening a library until its first background build is in place (a
    // browser's text condition waits for it, searching), true from then on,
    // also while a later rebuild runs (the index in place stays current
    // through the edits of single clips).
    bool isFuzzyIndexReady() const { return m_fuzzyIndexReady; }
    // Whether a background build of the fuzzy index is under way.
    // The open's build counts from the open on, while it still waits for
    // the windows' first lists.
    bool isBuildingFuzzyIndex() const { return m_fuzzyBuild.has_value() || m_openWork.has_value(); }
    // Whether a read asked for by refreshFuzzyEntries() has not landed yet:
    // until then the index holds those clips' old words.
    bool isRefreshingFuzzyEntries() const { return m_fuzzyRefreshes.isRunning(); }
    // The stored and pending clip vectors; its changes are relayed as
    // embeddingsChanged().
    EmbeddingIndexer &embeddings() const { return *m_embeddings; }

    // The progress of the long job, while one is shown, and the failures of
    // the last import or export.
    const std::optional<ImportProgress> &importProgress() const { return m_importProgress; }
    const QList<ImportFailure> &importFailures() const { return m_importFailures; }

    // Recent library folders, newest first.
    const QStringList &recentLibraries() const { return m_recentLibraries; }

    // The error the windows present. Every failing operation (the store's,
    // a browser's read, the open panel's) sets it; the alert clears it.
    const std::optional<AppError> &presentedError() const { return m_presentedError; }
    void setPresentedError(const std::optional<AppError> &error);

    // Clips whose originals the Trash refused.
    const QList<MediaItem> &trashFailures() const { return m_trashFailures; }
    // Clips being trimmed or split now.
    const QSet<QString> &trimmingClipIDs() const { return m_trimmingClipIDs; }
    const QSet<QString> &splittingClipIDs() const { return m_splittingClipIDs; }

    // The Ask planner, made with the store and kept across libraries (its
    // answer cache with it); never nullptr.
    SearchPlanner *searchPlanner();

    // --- Browser registry ---------------------------------------------------

    // Every browser and page state registers itself when made. Dead entries
    // are dropped first; the first browser to register while none is active
    // becomes the active one.
    void registerBrowser(BrowserClient *browser);
    // The registered states still alive, in registration order. Every step
    // that visits the browsers one by one walks this list.
    QList<BrowserClient *> liveBrowsers() const;
    // A window has its whole first list of the open library (read, failed,
    // or settled without a read). The library's bulk background work (the
    // indexes' pass, the stored vectors, the sweep), held back at open until
    // then, starts now if it has not yet.
    void noteFirstListRead();
    // A window's sidebar counts were read (or failed). At open the stored
    // vectors' load, held back until then, starts now: it then shares the
    // processors with the rest of the first list rather than with the
    // counts, and the rest of the bulk work still waits for the list.
    void noteCountsRead();
    // The target of menu commands: the live browser whose id is
    // activeBrowserID, else the first live browser, else nullptr.
    BrowserClient *activeBrowser() const;
    // Set by a window to its state's id when it appears and whenever it
    // becomes key.
    const std::optional<QUuid> &activeBrowserID() const { return m_activeBrowserID; }
    void setActiveBrowserID(const std::optional<QUuid> &id);

    // --- Labels and entry readers -------------------------------------------

    // The sort menu's label of an order's key (the direction is ignored).
    QString sortLabel(const ClipSortOrder &order) const;
    // The labels of a key's two directions: descending first, then ascending.
    static std::pair<QString, QString> directionLabels(const ClipSortKey &key);
    // The first scale property of `fields`, or none.
    std::optional<Field> primaryScaleField() const;

    // The clip with its highlights; none without a library, for a clip that
    // does not exist, or when the read fails.
    std::optional<LibraryEntry> entry(const QString &clipId) const;
    // The entries of the clips that exist, in ascending id order; empty
    // without a library, for an empty set, or when the read fails.
    QList<LibraryEntry> resolveEntries(const QSet<QString> &clipIDs) const;

    // --- Opening and closing ------------------------------------------------

    // Closes the open library as close() does and opens (creating what is
    // missing) the one at `folderPath`. While a long job runs nothing
    // happens: the refused close reports "Busy" and open() returns without
    // throwing. Throws FileSystemError or DatabaseError when the folder
    // cannot be opened; the old library is closed by then, so no library is
    // open afterwards.
    void open(const QString &folderPath);
    // Closes the open library and empties its state; "Busy" while a long
    // job runs (an import, an export or a metadata rebuild holds the slot,
    // so a close never cuts one short). Does nothing without a library.
    //
    // Returns only once the library is let go of: no connection, statement
    // or file of it stays open in this process, so its folder may be moved,
    // copied or removed at once and nothing of it comes back. What still
    // runs on it then is stopped or finished first:
    //  - stopped: every database read (the windows' lists and counts, the
    //    clip counts, the entry cache's fill, the fuzzy index's build and
    //    refreshes, the indexer's reads of stored vectors and documents, a
    //    properties file's check) ends at its next step, its answer
    //    dropped; the leftover sweep ends between two files (one still
    //    waiting for a thread sweeps nothing); the missing read indexes are
    //    not made (the next open makes them); the tagging queue starts no
    //    further job, a job's downscale of a clip's original ends at its
    //    next packet, and a job under way writes nothing more (the clip
    //    stays "processing" or "queued", and the next open queues it again);
    //    the indexer's embedding ends with its generation.
    //  - finished: every write asked for before the close (a properties
    //    import, the tagging queue's resume, the indexer's vectors, a clip's
    //    file state), even one no thread has taken yet; and every edit of a
    //    clip's file (trim, split, preferred audio track and its file-state
    //    refresh, a highlight save with its render folders, a highlight
    //    render), started or still waiting for a thread, which is never cut
    //    in the middle. Chains of such work (an audio track run, a render
    //    queue) start no further item.
    // So the wait is that of one write or one clip edit at most. The same
    // holds for the library left by open() and by the store's destruction.
    // Not waited for: a thumbnail's decode for the thumbnail cache (a read
    // of one small file), and the players of the pages the close takes
    // away, which the views let go of on their own.
    void close();
    // Opens a folder of the recent list. Only a folder holding library.db is
    // opened; an empty folder is handed to the New Library sheet; a folder
    // that is gone gives "Library Not Found", any other folder "That folder
    // isn't a library", a failed open "Couldn't Open Library".
    void openRecent(const QString &folderPath);
    // Empties the recent list.
    void clearRecents();
    // Reopens the last library when its folder still holds library.db;
    // everything else (no stored path, a folder gone, not a library, a
    // failed open) leaves no library open and reports nothing.
    void restoreLastLibrary();

    // --- Republishing ---------------------------------------------------------

    // Raises revision and reloads every live browser. Drops the entry
    // cache first: call it after a write whose changed clips are not known
    // one by one (or an external one); reloadClips() otherwise.
    void reload();
    // reload() after a committed write that changed, added or removed only
    // the clips of `clipIDs`: the entry cache re-reads just those at the
    // next listing.
    void reloadClips(const QSet<QString> &clipIDs);
    // Re-reads the catalog; a failed read keeps the old catalog and reports
    // "Couldn't Load Sidebar". Callers follow it with reloadClipCounts() and
    // every browser's reloadCounts().
    void reloadCatalog();
    // reloadCatalog() for a catalog too big to read on the GUI thread: the
    // read and its lookup maps are made off it, and the catalog is put in
    // place (catalogChanged() when it changed) when they land; then `then`
    // runs. A reloadCatalog() of either kind asked for meanwhile wins: this
    // one's catalog is dropped, and `then` still runs. A close or another
    // library drops both. A failed read keeps the old catalog, reports
    // "Couldn't Load Sidebar" and runs `then`.
    void reloadCatalogInBackground(std::function<void()> then = {});
    // Whether a read of reloadCatalogInBackground() has not landed yet.
    bool isReadingCatalog() const { return m_catalogReads > 0; }
    // Re-reads clipCount and describedClipCount off the GUI thread; both
    // publish together when the read lands (a failed read gives 0). A call
    // while a read is under way asks for one more read after it, so the
    // last call's numbers are always the ones left shown.
    void reloadClipCounts();
    // The fuzzy entries of these clips and their vectors shortly after. The
    // clips' documents are read and split into words off the GUI thread;
    // their entries go into the index when the read lands
    // (fuzzyEntriesRefreshed()), and then browsers reload when one filters
    // by text. An answer that lands after a newer refresh of the same clip,
    // a rebuild, the clip's deletion or a close puts nothing in: the newer
    // state wins. A failed read leaves the entries as they were.
    void refreshFuzzyEntries(const QSet<QString> &clipIDs);
    // Rebuilds the whole fuzzy index 0.4 s after the last call; browsers
    // reload then when one filters by text.
    void scheduleFuzzyRebuild();
    // Rebuilds the whole fuzzy index and the indexer's full run (FullPass)
    // from one read of every document, on a thread of the store's own, in
    // the background; the words replace the index in one step
    // on the GUI thread (fuzzyIndexChanged(), then a reload when a browser
    // filters by text), with the single-clip edits made meanwhile applied
    // on top. A newer rebuild, a close or another library drops an older
    // build's result.
    void rebuildFuzzyIndex();
    // Stored vectors changed: browsers with a meaning condition reload.
    void meaningIndexChanged();
    // Another process changed the open library: preferences, catalog,
    // counts, filters, both indexes and every browser are refreshed.
    void reloadAfterExternalChange();
    // Takes the conditions on properties and tags that no longer exist out
    // of every live browser's current filter (saved views keep theirs).
    void pruneLivePredicates();

    // --- The clip entry cache (LibraryStoreEntryCache.cpp) -------------------

    // What a browser shows for a row (ClipQuery::loadEntries): the ordered
    // ids are always read from the database, the entries and the three maps
    // come from the entry cache once it holds the library (clips marked
    // stale by a write are re-read first, in the same read). Until then, or
    // with Options::cachesEntries off, everything is read as loadEntries
    // reads it, and the cache's fill is started off the GUI thread. Requires
    // an open library; throws the database's error, leaving the cache as it
    // was.
    ClipQuery::Listing listClips(const SidebarSelection &selection, const ClipSortOrder &order,
                                 const ActiveFilters &filters, const ClipQuery::TextScorer &text);
    // The same listing in three steps, for a caller that reads off the GUI
    // thread: listingSource() takes, on the GUI thread, the database and a
    // snapshot of the entry cache (its maps shared, not copied; it starts
    // the cache's fill when none is in place); readListing() runs on any
    // thread, on a connection of that database inside one read; and
    // settleListing() hands the outcome back on the GUI thread, where the
    // cache keeps the clips the read re-read (unless a write or a drop came
    // meanwhile: they are re-read next time) or is dropped when the ratings'
    // property moved. readListing() throws the database's error; the cache
    // is then left as it was.
    //
    // The first listing that finds no cache and no fill under way carries
    // the fill itself: when its row holds at least half the library (the
    // Library or All shelf of a library just opened) it reads its clips and
    // the maps of every clip split over several connections, and
    // settleListing() has the other clips read off the GUI thread and puts
    // them in place with the listing's as the cache; the library's entries
    // are read once, and the window and the cache share them. A smaller row
    // is read as without a cache and its settling starts the ordinary fill.
    // A carrying read that fails, or whose window went, lets go of its
    // `fillCarrier`: the next listing or fillEntryCache() starts another.
    struct FillCarrier;
    struct CarriedFill
    {
        quint64 generation = 0;
        std::optional<qint64> ratingField;
        ClipQuery::Listing listed; // the row's entries, every clip's maps
    };
    // A listing that carries the fill reads its row and the maps of every
    // clip, a second at a hundred thousand clips; its caller may ask for
    // the row's first `size` clips ahead of that read: `deliver` then gets
    // them once, on the reading thread, read first in the same read
    // (entries and maps of those clips only, in the row's order). Nothing
    // is delivered for an empty row, or by a listing that takes its entries
    // from the cache (it is quick).
    struct ListingHead
    {
        qsizetype size = 0;
        std::function<void(ClipQuery::Listing head)> deliver;
    };
    struct ListingSource
    {
        std::shared_ptr<AppDatabase> database;
        bool cached = false; // whether to take the entries from `cache`
        ClipEntryCache::Snapshot cache;
        std::shared_ptr<FillCarrier> fillCarrier; // set when this listing carries the fill
        std::optional<ListingHead> head;
    };
    struct ListingRead
    {
        ClipQuery::Listing listing;
        bool ratingFieldMoved = false;
        // The snapshot's contents with its stale clips re-read, when it had
        // any, and what settleListing() needs to know whether they may stay.
        std::optional<ClipEntryCache::Contents> refreshed;
        ClipEntryCache::Snapshot taken; // without its contents
        // A carrying listing's read, or none when its row was too small to
        // carry it (the carrier then stays with the read).
        std::optional<CarriedFill> carried;
        std::shared_ptr<FillCarrier> fillCarrier;
    };
    // Requires an open library.
    ListingSource listingSource();
    static ListingRead readListing(const ListingSource &source, const SidebarSelection &selection,
                                   const ClipSortOrder &order, const ActiveFilters &filters,
                                   const ClipQuery::TextScorer &text, Connection &c);
    void settleListing(ListingRead &read);
    // Whether listings are served from the entry cache now.
    bool isEntryCacheReady() const { return m_entryCache.isReady(); }
    // Starts filling the entry cache off the GUI thread unless it is full
    // or a fill for its current generation is under way; entryCacheChanged()
    // when it is in place. Nothing without a library or with the cache off.
    void fillEntryCache();

    // --- The long-job slot ----------------------------------------------------

    // Whether an import, export or metadata rebuild holds the slot.
    bool isJobRunning() const { return m_importTask != nullptr; }
    // The progress bar's Cancel: the job in the slot starts no further item;
    // a job waiting to take its finished record away does so at once.
    void cancelJob();

    // --- Import (LibraryStoreImport.cpp) --------------------------------------

    // The answer to the duplicates question of an import.
    enum class DuplicateResolution {
        KeepDuplicates, // import them again as new clips
        SkipDuplicates, // the importer skips them
        CancelImport,   // import nothing
    };

    // Turns files and folders into clips of the open library as one batch
    // in the long-job slot, and returns at once. Without a library nothing
    // happens; while a job holds the slot the import is refused with
    // "Import Already Running". Folders are expanded, files inside the
    // library's originals/ folder are left out, and when nothing is left no
    // job starts. Otherwise every video file is hashed off the GUI thread, the
    // duplicates question is asked once (through Alerts) when some files'
    // content is already in the library or repeated in the batch, and the
    // files are imported kJobConcurrency at a time with importProgress
    // published after each; failed files end up in importFailures. When
    // all are done the new clips get `defaults`, the fuzzy index, the
    // catalog, the counts and every browser are refreshed once, and the new
    // clips are queued for AI tagging when `tagWithAI` says so (absent: the
    // library's "autoTag" setting, on unless it is the boolean false). The
    // record stays kJobLinger (not after a cancel) before the slot is free.
    void importFiles(const QStringList &paths, const std::optional<ClipDefaults> &defaults = std::nullopt,
                     std::optional<bool> tagWithAI = std::nullopt);
    // Paste: the local files and folders on the clipboard go to the active
    // browser's import sheet, or straight to importFiles() when no browser
    // is active. URLs of other schemes are ignored; with no local file left
    // nothing happens.
    void importFromPasteboard();

    // The work on one file of an import batch; it runs on a pool thread with
    // the batch's importer. The default is importer.importFile(path,
    // allowDuplicates). Tests install an instrumented one; it must be safe to
    // run on several threads at once, and an exception it throws counts as a
    // failed file. An empty function restores the default.
    using FileImport = std::function<MediaImporter::ImportOutcome(const MediaImporter &importer, const QString &path,
                                                                  bool allowDuplicates)>;
    void setFileImport(FileImport fileImport);

    // --- Tags (LibraryStoreTags.cpp) ---------------------------------------
    // Every write below returns at once without a library or when its
    // arguments leave nothing to do, writes in one transaction, reports a
    // failure as one AppError titled as noted (nothing is republished then)
    // and republishes after success. Names are trimmed of spaces and tabs,
    // descriptions of white space and line breaks. Tag names are unique per
    // property, byte for byte; a repeated name is silently not inserted.

    // Links the tag `name` of property `fieldId` (absent: the loose Tags
    // property, made when missing) to the clips, creating the tag when the
    // property has none of that name; a single-select property keeps only
    // this tag on them. "Couldn't Add Tag".
    void addTag(const QString &name, const QSet<QString> &clipIDs, std::optional<qint64> fieldId = std::nullopt);
    // Unlinks the tag from the clips; only those that carried it count as
    // edited. "Couldn't Remove Tag".
    void removeTag(const FieldOption &tag, const QSet<QString> &clipIDs);
    // "Couldn't Create Tag"; a name the property has already is no error.
    void createTag(const QString &name, std::optional<qint64> fieldId = std::nullopt,
                   const QString &description = QString());
    // "Couldn't Rename Tag" with "A tag named “<name>” may already exist."
    void renameTag(const FieldOption &tag, const QString &name);
    // The tag editor's save: name, property, colour (absent clears it) and
    // description (absent keeps it). A move into a yes/no, text or scale
    // property does nothing. "Couldn't Save Tag".
    void updateTag(const FieldOption &tag, const QString &name, qint64 fieldId, const std::optional<QString> &colorHex,
                   const std::optional<QString> &description = std::nullopt);
    // "Couldn't Set Tag Color"; absent clears the colour.
    void setColor(const std::optional<QString> &hex, const QList<qint64> &tagIDs);
    // Windows showing a deleted tag go to the library shelf; live filters
    // lose their conditions on it. "Couldn't Delete Tag" / "Couldn't Delete
    // Tags".
    void deleteTag(const FieldOption &tag);
    void deleteTags(const QList<qint64> &ids);
    // The clips of `tags` get `into`, then those tags are deleted; windows
    // showing one of them show `into`. "Couldn't Merge Tags".
    void mergeTags(const QList<FieldOption> &tags, const FieldOption &into);
    // Clips dropped on a view or a tag: the tags attached, every clip touched,
    // then a rating above 0 written to the primary scale property. "Couldn't
    // Apply Tags" (then nothing more), "Couldn't Save Value".
    void applyDropTagging(const QSet<QString> &itemIDs, const QSet<qint64> &tagIDs, std::optional<qint64> rating);
    // The tag ids of each clip: an entry, possibly empty, for every asked id;
    // empty without a library or when the read fails (no alert).
    QHash<QString, QSet<qint64>> tagIDs(const QSet<QString> &entryIDs) const;
    // The loose Tags property of the published catalog (by role, else by the
    // name "Tags"), or none. Reads no database.
    std::optional<Field> tagsField() const;

    // --- Saved views (LibraryStoreViews.cpp) -----------------------------------
    // Success re-reads the catalog and the counts; no window's clips reload
    // except through the row changes deleteView() causes. A filter that
    // cannot be stored faithfully fails the write.

    // The inserted view with its id; none when the trimmed name is empty or
    // the write failed ("Couldn't Save View"). Names need not be unique.
    std::optional<SavedView> createView(const QString &name, const ActiveFilters &filters,
                                        const std::optional<ViewState> &look = std::nullopt);
    // Stores the filters and, when given, the look. "Couldn't Update View"
    // (also when the view was deleted meanwhile).
    void updateView(const SavedView &view, const ActiveFilters &filters,
                    const std::optional<ViewState> &look = std::nullopt);
    // "Couldn't Rename View".
    void renameView(const SavedView &view, const QString &name);
    // Every window forgets the view's row state and columns; windows showing
    // it go to the library shelf. "Couldn't Delete View".
    void deleteView(const SavedView &view);

    // --- Properties manager reads (LibraryStoreTagManager.cpp) -------------------
    // The number of clip–tag assignments of these tags (each id once), over
    // clips of every status, archived ones included: what deleting the tags
    // would remove. 0 without a library or ids; none when the read fails
    // (no alert), so a caller never understates a deletion.
    std::optional<qint64> tagAssignmentCount(const QList<qint64> &tagIDs) const;

    // --- Properties and values (LibraryStoreProperties.cpp) ----------------------
    // Built-in properties (isDefault) are never updated or deleted here.

    // Appends a property. "Couldn't Create Field" with "A field named “<name>”
    // may already exist." for any failure.
    void createField(const QString &name, FieldType type, const QString &description, ScaleSymbol scaleSymbol,
                     FieldAIMode aiMode, bool multiline);
    // Writes the record as given. "Couldn't Update Field" with "A field named
    // “<name>” may already exist."
    void updateField(const Field &field);
    // "Couldn't Rename Category" with "A category named “<name>” may already
    // exist."
    void renameField(const Field &field, const QString &name);
    // Its tags move into the loose Tags property (merging by name), its values
    // go. Deleting the loose Tags property itself renames it "<name>
    // (removed)" first and moves its tags to another. "Couldn't Delete
    // Category".
    void deleteField(const Field &field);
    // sortIndex = position in the list, writing only properties that move.
    // "Couldn't Reorder Properties".
    void reorderFields(const QList<Field> &fields);
    // Moves tags into `field` (absent: the loose Tags property), merging into
    // a tag of the same name there. A yes/no, text or scale target does
    // nothing. "Couldn't Move Tag" / "Couldn't Move Tags".
    void setField(const std::optional<Field> &field, const FieldOption &tag);
    void setFieldForTagIDs(const std::optional<Field> &field, const QList<qint64> &tagIDs);
    // The value editors' entry: a value of the property's kind is written
    // (text trimmed; blank text clears), absent clears; another kind, or a
    // select property, writes nothing. The write runs off the GUI thread
    // (writeScalarInBackground()).
    void setValue(const std::optional<PropertyValue> &value, const Field &field, const QSet<QString> &itemIDs);
    // Writes `value` (its fieldId and values, the clip id filled in) for every
    // clip, or clears the property's value when absent; clips whose stored
    // value really changed move from new to draft. Refreshes the clips' fuzzy
    // entries only: the caller republishes the rest. "Couldn't Save Value".
    void writeScalar(const Field &field, const QSet<QString> &itemIDs, const std::optional<MediaFieldValue> &value);
    // writeScalar() off the GUI thread, returning at once: the write lands
    // after every value write given before it and before any write the store
    // makes later. Until it lands, fieldValues() answers as if it had.
    // When it lands: the clips' fuzzy entries, then `landed` (also after a
    // failure, which shows "Couldn't Save Value" first), then
    // valueWritesChanged(). A write that lands after another library opened
    // shows and calls nothing.
    void writeScalarInBackground(const Field &field, const QSet<QString> &itemIDs,
                                 const std::optional<MediaFieldValue> &value, std::function<void()> landed = {});
    // What one Apply of the bulk edit sheet writes, resolved against the
    // catalog when it was given (PropertyDraft::applyInBackground()).
    struct DraftWrite
    {
        QSet<QString> itemIDs;
        QList<FieldOption> removedTags; // detached, in this order
        QList<FieldOption> addedTags;   // attached by name within their property, in this order
        // Rows as scalarWrite() gives them (absent: clear), in this order.
        QList<std::pair<Field, std::optional<MediaFieldValue>>> values;
        std::optional<QString> description; // as typed
        std::optional<QString> name;        // as typed; stored as setName() stores it
    };
    // Writes `write` off the GUI thread as one transaction, in turn with the
    // value writes: after every one given before it, before any write the
    // store makes later, and finished before a close, a switch or quit.
    // Each step (a tag removed, a tag added, a value, the descriptions, the
    // names) fails on its own as the store's own operation would, titled as
    // it ("Couldn't Remove Tag", "Couldn't Add Tag", "Couldn't Save Value",
    // "Couldn't Save Changes"), and the other steps are still written; a
    // transaction that fails whole is "Couldn't Save Changes". Clips move
    // from new to draft where a step really changed them. When it lands:
    // the clips, the catalog and counts and the clips' index entries are
    // republished once, then `landed` runs. Until then fieldValues()
    // answers with its values laid over.
    void applyDraftWrite(DraftWrite write, std::function<void()> landed = {});
    // Whether a write of writeScalarInBackground() has not landed yet.
    bool isWritingValues() const;
    // Whether a write not landed yet carries values that valuesOnceWritten()
    // and fieldValues() lay over what they read. False while only writes
    // without values are out (a status, tags, a reset of many clips): a read
    // made meanwhile is as good as laid over, with no pass over its rows.
    bool hasValuesOnTheirWay() const;
    // Raised whenever such a write is given or lands: fieldValues() may
    // answer otherwise from then on.
    int valueWritesGeneration() const;
    // Value rows of the open library's clips `clipIDs`, read on another
    // thread, by property id, with the value writes not yet landed laid over
    // them: what fieldValues() would answer for the same read.
    QHash<qint64, QList<EffectiveValue>> valuesOnceWritten(const QSet<QString> &clipIDs,
                                                           QList<MediaFieldValue> rows) const;
    // The same laying over, of the value writes under way now, to run on
    // any thread over rows of the open library read from now on (the clips'
    // ids, then the rows): a whole library's rows take the GUI thread too
    // long. Does nothing without writes under way.
    std::function<void(const QSet<QString> &, QList<MediaFieldValue> &)> valueOverlay() const;
    // Stored values of the clips by property id; empty without a library or
    // when the read fails (no alert).
    QHash<qint64, QList<EffectiveValue>> fieldValues(const QSet<QString> &clipIDs) const;
    // Views of the published `fields`, in catalog order.
    QList<Field> fields(bool manualOnly) const;
    QList<Field> scalarFields() const; // yes/no, text and scale
    QList<Field> selectFields() const; // multi- and single-select

    // --- Clip edits and deletion (LibraryStoreClips.cpp) ---------------------------

    // The clip's name, trimmed of spaces and tabs; a name equal to the file
    // name is stored empty. Writes only a real change (then new → draft and
    // reload()); "Couldn't Save Changes". The caller refreshes fuzzy entries.
    void setName(const QString &name, const LibraryEntry &entry);
    // The description exactly as given; otherwise as setName().
    void setDescription(const QString &description, const LibraryEntry &entry);
    // Moves each clip's original to the Trash and removes the clip. An
    // original the Trash refuses keeps its clip, which is published in
    // trashFailures; an original already gone (or stored outside the
    // library) does not hold its clip back.
    void deleteItems(const QSet<QString> &clipIDs);
    // Deletes the originals without the Trash and removes their clips; empties
    // trashFailures. Originals that cannot be deleted (missing ones included)
    // keep their clips: "Couldn't Delete <n> File(s)" listing up to five names.
    void deletePermanently(const QList<MediaItem> &clips);
    // The trash dialog was dismissed: the clips simply stay.
    void dismissTrashFailures();

    // --- Statuses, reset and batch summary (LibraryStoreClips.cpp) -----------------

    // "Couldn't Set Status".
    void setStatus(ClipStatus status, const QSet<QString> &clipIDs);
    // Strips clips back to imported footage: tags, values, highlights, name,
    // description and AI state go (status to new when `toNew`). After the
    // commit the clips' waiting AI jobs and highlight renders go too.
    // "Couldn't Reset Clips".
    void reset(const QSet<QString> &clipIDs, bool toNew);
    // The batch of the clips that exist; empty when the read fails.
    ClipBatch clipBatch(const QSet<QString> &clipIDs) const;
    // The clips holding any tag, value, highlight, name or description; empty
    // when the read fails.
    QSet<QString> clipIDsWithAnything(const QSet<QString> &clipIDs) const;

    // --- The library's description (what the footage is about) ---
    // The open library's trimmed "libraryDescription", or the default sentence
    // (also with no library open).
    QString libraryDescription() const;
    // Stores the trimmed text through the settings merge; blank text or the
    // default sentence removes the key. Nothing happens with no library open.
    // No notification, no reload.
    void setLibraryDescription(const QString &text);
    // Clips with an empty description, no AI job and a status other than
    // archive: the ones tagging would still help. Empty with no library open
    // or when the read fails.
    QSet<QString> untaggedClipIDs() const;
    // Whether any clip holds such metadata; true when the read fails, so the
    // caller asks before AI tagging overwrites.
    bool hasAnything(const QSet<QString> &clipIDs) const;

    // --- New libraries (LibraryStoreNewLibrary.cpp) --------------------------

    // The New Library sheet's unsaved work, kept while the sheet is closed
    // (for the life of the process, never on disk).
    struct NewLibraryDraft
    {
        std::optional<QString> folder;
        QString about;       // the user's sentences about the footage
        QString description; // the drafted library description
        QList<ProposedProperty> properties;
        friend bool operator==(const NewLibraryDraft &, const NewLibraryDraft &) = default;
    };
    // Plain state: set by the sheet when it is cancelled, read when it is
    // shown again, cleared by a creation that got past the folder check and
    // the open. No notification.
    std::optional<NewLibraryDraft> newLibraryDraft;

    // Where the folder choosers of the sheet start: the Movies location +
    // "Frondel" (home/Movies when the system names none). Not created.
    static QString defaultLibrariesFolder();
    // Creates a library in `folderPath` from a finished draft: refuses a
    // folder holding library.db and, while a long job holds the slot, any
    // folder (nothing is written then); opens it (creating it), stores
    // `about` as its description, clears newLibraryDraft, shows every
    // browser the In Progress shelf, then writes the usable cards and their
    // tags in one transaction and reloads. Throws LibraryServiceError for
    // the two refusals, what open() throws, and the write's DatabaseError
    // (the library then stays open and described, without the cards).
    void createLibrary(const QString &folderPath, const QString &about, const QList<ProposedProperty> &properties);
    // The properties of the library in `folderPath` as draft cards, read
    // from a private in-memory copy of its database (the other library is
    // never written, migrated or tidied). Throws LibraryServiceError when
    // the folder holds no library.db, DatabaseError when it cannot be read.
    static QList<ProposedProperty> schemaDraft(const QString &folderPath);

    // --- Preferred audio track, metadata rebuild, metadata copy and paste -----------
    // (LibraryStoreClips.cpp, LibraryStoreJobs.cpp, LibraryStoreMetadata.cpp)

    // Makes the preferred audio track (prefs() as it is now) the enabled one
    // in every clip's original, and returns at once. The files are edited one
    // after another off the GUI thread; a file that changed gets its size,
    // hash and audio facts written (nothing else of its row) and its
    // highlight renders dropped, and one reload() follows the last file when
    // any changed. Failures are silent. A newer call cancels an older run
    // between files, and a run stops when the library changes, so the last
    // choice is the one every original ends with.
    void applyPreferredAudioTrack();

    // Reads every clip's original again in the long-job slot (kind
    // RebuildingMetadata), kJobConcurrency at a time: the twelve technical
    // columns are rewritten, the thumbnail redrawn at time zero. Nothing
    // while a job holds the slot or without clips; "Couldn't Read Library"
    // when the clips cannot be read. At the end thumbnailEpoch grows by one,
    // the windows reload, the slot is free at once and "Metadata Rebuild
    // Complete" sums up updated, missing and failed clips.
    void rebuildMetadata();
    // The facts reader of the rebuild's children, run on pool threads; tests
    // install an instrumented one (safe to run on several threads at once).
    // An empty function restores MetadataExtractor::extract.
    using MetadataReader = std::function<MetadataExtractor::Extracted(const QString &path)>;
    void setMetadataReader(MetadataReader reader);

    // A snapshot of the clip's description, tags and yes/no, text and scale
    // values, recording this library. Unreadable data counts as none.
    MetadataPayload metadataPayload(const LibraryEntry &entry) const;
    // What pasting `payload` onto `targets` would change, one row per
    // description or property that differs on some target, in catalog
    // order; empty when the payload comes from another library. Writes
    // nothing.
    QList<MetadataFieldChange> metadataChanges(const MetadataPayload &payload, const EntryList &targets) const;
    // metadataChanges() for the clips of `clipIDs` without holding the GUI
    // thread: the targets are taken from `listed` (in its order) where it
    // has them, the others read, and their tags and values read and
    // compared off the GUI thread (values still being written count as
    // written). `done` gets the targets, their ids and the changes on the
    // GUI thread, unless `context` is gone or the library has changed
    // first. Nothing for a payload of another library.
    using MetadataChangesRead = std::function<void(const EntryList &targets, const QSet<QString> &targetIDs,
                                                   const QList<MetadataFieldChange> &changes)>;
    void readMetadataChanges(const MetadataPayload &payload, const QSet<QString> &clipIDs, const EntryList &listed,
                             QObject *context, MetadataChangesRead done) const;
    // Writes the rows (in the order given) onto the targets through the
    // ordinary store operations, each failing on its own, then republishes
    // once. Nothing for a payload of another library. `targetIDs`, when
    // given, are the targets' ids. Over more than
    // ClipProperties::kMostReadInline targets the rows are one draft write
    // (applyDraftWrite(): off the GUI thread, one transaction in turn with
    // the value writes, finished before a close), each row failing on its
    // own as there.
    void applyMetadata(const MetadataPayload &payload, const EntryList &targets,
                       const QList<MetadataFieldChange> &changes, const QSet<QString> &targetIDs = {});
    // Whether `payload` was copied from the library open now.
    bool isFromOpenLibrary(const MetadataPayload &payload) const;

    // How a value edit of `field` is written: the row for writeScalar()
    // (absent inside: clear), or absent when nothing is to be written (a
    // select property, or a value of another kind). Text is trimmed of
    // white space and line breaks; blank text clears.
    static std::optional<std::optional<MediaFieldValue>> scalarWrite(const Field &field,
                                                                     const std::optional<PropertyValue> &value);

    // --- Property schema file (LibraryStoreSchema.cpp) ----------------------------
    // The panels run over `window` (the top-level widget asking, or
    // nullptr). None of these throws.

    // The import that waits for confirmation; the view showing it clears it
    // when it closes, however it closes, and closing or switching the
    // library drops it (it was read against that library).
    const std::optional<PropertySchemaImportPreview> &schemaImportPreview() const { return m_schemaImportPreview; }
    void setSchemaImportPreview(const std::optional<PropertySchemaImportPreview> &preview);
    // Asks for a folder to create (proposed "Frondel Properties"), then
    // exports there; a cancel does nothing.
    void exportPropertySchema(QObject *window);
    // Writes the folder with properties.jsonc and INSTRUCTIONS.md (the
    // library folder's name in the header) and shows properties.jsonc in
    // the file manager. Refused at, above or inside the open library's
    // folder, and over anything but an earlier export, a file, a link or an
    // empty folder; that and any failure is "Couldn't Export Properties".
    void exportPropertySchema(const QString &folderPath);
    // Asks for one .jsonc or .json file and starts its preview with
    // startPropertySchemaImportPreview(); a cancel keeps an earlier preview.
    void chooseAndPreviewPropertySchemaImport(QObject *window);
    // Reads, parses and checks the file against the open library; none only
    // without a library. Problems of any step go into the preview; nothing
    // in the library changes. Blocks until done: the app uses the start
    // below, which does the same work off the GUI thread.
    std::optional<PropertySchemaImportPreview> previewPropertySchemaImport(const QString &path) const;
    // Does previewPropertySchemaImport()'s work on the thread pool: sets
    // schemaImportReading at once and, when the work lands, clears it and
    // sets schemaImportPreview to the result. A later start or a cancel
    // drops an earlier one's result; so does closing or switching the
    // library meanwhile (the reading then just ends). Nothing without a
    // library.
    // A start while an apply runs does nothing.
    void startPropertySchemaImportPreview(const QString &path);
    // Drops the reading's result; an apply already running goes on.
    void cancelPropertySchemaImportPreview();
    const std::optional<PropertySchemaImportReading> &schemaImportReading() const { return m_schemaImportReading; }
    // Applies the preview's document in one write (checked again first) on
    // the thread pool: sets schemaImportReading (applying) at once and
    // clears it when the write lands. Nothing without a library or a
    // document, or while another apply runs. A preview read against
    // another library than the open one is refused with "Couldn't Import
    // Properties" and nothing is written. A failure is "Couldn't Import
    // Properties" with the problems one per line, and nothing is written.
    // After success, windows on removed rows move (a merged tag's to the
    // surviving tag, others to the library shelf) and the catalog, counts,
    // live filters, fuzzy index and browsers are refreshed. When the
    // library was closed or switched meanwhile, the write still lands in
    // the library it was started on, and nothing is refreshed. The
    // preview itself is left.
    void applyPropertySchemaImport(const PropertySchemaImportPreview &preview);

    // --- AI tagging (LibraryStoreTagging.cpp) -----------------------------------
    // What every tagging request carries, built from the catalog as it is
    // now: the answer's JSON schema, and the digest of the AI-filled
    // properties that replaces "{{PROPERTIES}}" in the prompt.
    QJsonObject aiResponseSchema() const;
    QString aiPropertiesDigest() const;
    // Queues the clips that have no AI state (their failure message is
    // cleared), oldest import first, and hands them to the queue. Nothing
    // without a library or ids; a failed write is dropped without an alert.
    // Republishes: reload(), catalog and counts.
    void requestAIDraft(const QSet<QString> &clipIDs);
    // Takes the clips out of the queue: waiting jobs go, running ones finish
    // without writing; "queued"/"processing" rows lose their state (their
    // failure message stays). Republishes as requestAIDraft().
    void cancelAIDraft(const QSet<QString> &clipIDs);
    // Forgets the clip's last tagging failure; reload() only.
    void clearAIError(const QString &clipID);
    // The clips in that AI state; empty without a library or when the read
    // fails.
    QSet<QString> clipIDs(FilterNode::AIStatusFilter withAI) const;

    // --- AI usage and clip defaults (LibraryStoreUsage.cpp) ----------------------

    // Inserts a copy of the row (a failure is logged, not shown) and raises
    // aiUsageRevision; nothing without a library.
    void recordAICall(const AICall &call);
    // LibraryService::applyDefaults on the clips; "Couldn't Apply
    // Properties". Republishes nothing: the import does.
    void applyClipDefaults(const ClipDefaults &defaults, const QSet<QString> &clipIDs);

    // --- Highlights, trim and split (LibraryStoreHighlights.cpp) -------------

    // One highlight as the clip page holds it. `id` absent gives the row a
    // new id; `range` is on the clip's timeline; `name` is stored trimmed.
    struct HighlightSpec
    {
        std::optional<QString> id;
        MediaTimeRange range;
        QString name;
        friend bool operator==(const HighlightSpec &, const HighlightSpec &) = default;
    };

    // Makes the clip's highlight rows match `specs` (see writeHighlights())
    // without waiting; a failure shows "Couldn't Save Highlights" with the
    // error's description.
    void saveHighlights(const MediaItem &clip, const QList<HighlightSpec> &specs);
    // Keeps [keepFrom, keepTo] seconds of the clip's file, then saves
    // `specs` (on the untrimmed timeline) shifted onto the trimmed one.
    // Returns at once; `done` gets true on the GUI thread when the trim and
    // the save both succeeded. While it runs the clip's id is in
    // trimmingClipIDs. A refused or failed trim shows "Couldn't Trim
    // “<name>”" and saves `specs` unshifted; a failed save after a good
    // trim shows the same title and keeps the service's shifted
    // highlights. A clip already being trimmed or split is refused ("This
    // clip is still being trimmed or split."). Without a library, `done`
    // gets false at once.
    void trimClip(const MediaItem &clip, double keepFrom, double keepTo, const QList<HighlightSpec> &specs,
                  std::function<void(bool)> done = {});
    // Saves `specs` on the uncut clip, then cuts it in two at `at` seconds.
    // `done` gets the new second clip, or none on failure ("Couldn't Split
    // “<name>”") or without a library. The id is in splittingClipIDs
    // meanwhile; a clip already being trimmed or split is refused.
    void splitClip(const MediaItem &clip, double at, const QList<HighlightSpec> &specs,
                   std::function<void(std::optional<MediaItem>)> done = {});

    // --- Export to a folder and highlight renders (LibraryStoreJobs.cpp,
    //     LibraryStoreRenders.cpp) -------------------------------------------

    // The sound of exported copies, in the export panel's order. Maps to
    // AudioMerger::ChannelSelection by name (Mix, Left, Right).
    enum class ExportAudio { Original, Mix, Left, Right };

    // Copies the clips' originals into `folder` as the long job (kind
    // Exporting), one clip at a time off the GUI thread, in the order
    // resolveEntries() gives. Each copy is named by the clip's export name
    // (MediaItem::exportFilename, made safe as a file name) through
    // LibraryService::uniqueDestination, so nothing in the folder is
    // overwritten. A choice other than Original, for a clip of two or more
    // channels, writes AudioMerger's mono movie instead (its extension).
    // A failed clip is listed in importFailures under its name (a stored
    // path leaving originals/ is such a failure, never read) and counted in
    // `skipped`; no partial file is left. The job looks at the cancel
    // before each clip. At the end the folder is shown in the file manager
    // (not after a cancel) and the record stays kJobLinger. Nothing without
    // a library or a listed clip; "Busy" while a job holds the slot.
    void exportItems(const QSet<QString> &clipIDs, const QString &folder, ExportAudio audio);

    // Rebuilds renderedHighlightIDs from renders/ and the database, deleting
    // every entry that is not current (a folder named by a highlight whose
    // render.json still matches its times, its clip's file and the expected
    // sound, and whose movie is there) unless it is being rendered. Stray
    // entries are removed as they are (links are never followed). A failed
    // database read publishes an empty set and deletes nothing.
    void reloadRenderIndex();
    // Whether a highlight render of this clip merges its sound to mono now:
    // the exportMono preference is on and the clip has two or more channels.
    bool rendersMono(const MediaItem &clip) const;
    // The cached movie of the highlight when it is listed in
    // renderedHighlightIDs and its files are there; none otherwise. When
    // the highlight's export name changed since rendering, the movie is
    // renamed to it first (keeping its extension) and render.json updated.
    std::optional<QString> renderURL(const Highlight &highlight, const MediaItem &clip);
    // Renders, one after another off the GUI thread, those highlights that
    // are neither current nor being rendered (renderingHighlightIDs holds
    // them meanwhile; a success adds to renderedHighlightIDs). Stops before
    // the next one when the open library changed. A failure shows
    // "Couldn't Render “<name>”" with its description; the rest go on.
    // `done` runs on the GUI thread when this call has ended (at once when
    // there was nothing to do); it does not wait for renders of other calls.
    void renderHighlights(const QList<HighlightEntry> &entries, std::function<void()> done = {});
    // Renders one highlight of `library` into
    // renders/<highlight id>/ (trim export, then the mono mix when `mono`
    // and the clip has two or more channels) and writes its render.json.
    // Touches no store state; blocking, for a worker thread. Throws the
    // exporter's, merger's or file system's error, or LibraryServiceError
    // for a stored path leaving originals/ or an id that is no UUID.
    static void render(const HighlightEntry &entry, const Library &library, bool mono);

signals:
    void libraryChanged();
    void catalogChanged();
    void renderedHighlightIDsChanged();
    void renderingHighlightIDsChanged();
    void thumbnailEpochChanged();
    void revisionChanged();
    void aiUsageRevisionChanged();
    void aiTaggerChanged();
    void prefsChanged();
    void activeBrowserIDChanged();
    void clipCountChanged();
    void describedClipCountChanged();
    void newLibraryRequestChanged();
    // The embedding indexer's status, revision or clip count changed.
    void embeddingsChanged();
    void importProgressChanged();
    void importFailuresChanged();
    void recentLibrariesChanged();
    void presentedErrorChanged();
    void trashFailuresChanged();
    void trimmingClipIDsChanged();
    void splittingClipIDsChanged();
    void schemaImportPreviewChanged();
    void schemaImportReadingChanged();
    // A background build of the fuzzy index was put in place.
    void fuzzyIndexChanged();
    // A read of refreshFuzzyEntries() landed and its entries are in the
    // index (sent before the browsers that filter by text reload).
    void fuzzyEntriesRefreshed();
    // A fill of the entry cache was put in place (listings read from it now).
    void entryCacheChanged();
    // A write of writeScalarInBackground() was given or landed.
    void valueWritesChanged();

private:
    friend struct LibraryStoreTestAccess; // tests reach the job slot and the write shape

    // The long job in the slot: its kind, its cancel flag (shared with its
    // children) and, once it finished, the wait before its record goes.
    struct LongJob
    {
        explicit LongJob(ImportProgress::Kind kind) : kind(kind) {}
        const ImportProgress::Kind kind;
        const CancelToken token;
        // While the finished record lingers: the wait, and what runs once the
        // slot is free (also when a cancel cuts the wait short).
        Scheduler::Handle linger;
        bool isLingering = false;
        std::function<void()> afterRelease;
        bool isCancelled() const { return token.isCancelled(); }
    };

    // What asks for the slot while a job may hold it.
    enum class SlotRequest { Import, Export, MetadataRebuild, Close };
    // How a finished job gives the slot back.
    enum class JobEnd {
        AfterLinger, // the record stays kJobLinger, unless the job was cancelled
        AtOnce,
    };

    static std::unique_ptr<Embedder> defaultEmbedder();
    void assertGuiThread() const;

    // --- Write shape --------------------------------------------------------
    // Returns false at once without a library. Otherwise runs `body` in one
    // write transaction; when it throws, presentedError becomes an AppError
    // titled `failureTitle` with the error's description, nothing is
    // republished and the answer is false; after the commit `republish`
    // runs and the answer is true. The caller returns first when its
    // arguments leave nothing to do.
    bool performWrite(const QString &failureTitle, const std::function<void(Connection &)> &body,
                      const std::function<void()> &republish = {});
    // The same for the few writes whose failure is dropped without an alert.
    bool performWriteDroppingFailure(const std::function<void(Connection &)> &body,
                                     const std::function<void()> &republish = {});
    bool runWrite(const std::optional<QString> &failureTitle, const std::function<void(Connection &)> &body,
                  const std::function<void()> &republish);

    // reloadCatalog(), reloadClipCounts(), then every live browser's
    // reloadCounts(): the trio that always goes together.
    void reloadCatalogAndCounts();
    // A catalog read with its lookup maps (LibraryStorePublishing.cpp).
    struct CatalogBuild;
    void putCatalogInPlace(CatalogBuild &&build);
    // Whether some live browser filters by a text condition with text (any
    // mode).
    bool anyBrowserFiltersByText() const;

    // --- Long-job slot (LibraryStoreJobs.cpp) --------------------------------
    // True, having shown the refusal for `request` (none for a rebuild),
    // when a job holds the slot.
    bool refuseWhileJobRuns(SlotRequest request);
    // Takes the free slot for a new job. The slot must be free.
    std::shared_ptr<LongJob> takeJobSlot(ImportProgress::Kind kind);
    // Hides the record and gives the slot back, now or after the linger;
    // `then` runs right after the slot is free. Only the job holding the
    // slot gives it back.
    void endJob(const std::shared_ptr<LongJob> &job, JobEnd end, std::function<void()> then = {});
    void releaseJobSlot(const std::shared_ptr<LongJob> &job, const std::function<void()> &then);
    // A group for the job's children (a child QObject of the store) that
    // shares the job's cancel flag and runs them on the job pool; the job
    // deletes it with deleteLater() in its `finished` callback.
    BoundedTaskGroup *makeJobGroup(const std::shared_ptr<LongJob> &job, int limit = kJobConcurrency);
    void setImportProgress(const std::optional<ImportProgress> &progress);
    void setImportFailures(const QList<ImportFailure> &failures);

    // --- Edits (LibraryStoreTags/Properties/Clips.cpp) -------------------------
    // The republishing after tags were deleted.
    void republishAfterTagDeletion();
    // setField()'s body; `failureTitle` names one tag or several.
    void moveTags(const std::optional<Field> &field, const QList<qint64> &tagIDs, const QString &failureTitle);
    // writeScalar() without its republishing; true after a committed write.
    bool storeScalar(const Field &field, const QSet<QString> &itemIDs, const std::optional<MediaFieldValue> &value);
    // The value writes under way (made on the first), and those of them not
    // begun run now, so a write the store makes next lands after them.
    ValueWriteQueue &valueWrites();
    void runWaitingValueWrites();
    // Applies `change` to the clip's stored row; writes and touches only a
    // real change, then reload(). True when something was written.
    bool updateClip(const MediaItem &clip, const std::function<void(MediaItem &)> &change);
    // Deletes the rows, then (only after the commit) thumbnails, renders and
    // index entries, and republishes. False when there was nothing to do or
    // the write failed ("Couldn't Update Library Index").
    bool removeRecords(const QList<MediaItem> &clips);
    // deleteItems() for more clips than are written on the GUI thread: the
    // read, the originals and the rows go in one write on the value queue.
    void deleteManyInBackground(const QSet<QString> &clipIDs);
    // The tagging queue's waiting jobs of these clips are dropped.
    void takeBackWaitingTaggingJobs(const QSet<QString> &clipIDs);

    // --- Highlights, trim and split (LibraryStoreHighlights.cpp) -------------
    // Replaces the clip's highlight rows by `specs` in one write on the
    // pool: each spec clamped to [0, the clip's duration], dropped when
    // empty or without a finite end, sortIndex = its position in `specs`;
    // rows not kept are deleted with their render folders. Then
    // republishes. `done` gets nullptr or the error on the GUI thread;
    // without a library it gets nullptr at once.
    void writeHighlights(const MediaItem &clip, const QList<HighlightSpec> &specs,
                         std::function<void(std::exception_ptr)> done);
    void setTrimmingClipIDs(const QSet<QString> &ids);
    void setSplittingClipIDs(const QSet<QString> &ids);
    // A trim or split rewrote the clip's thumbnail file.
    void thumbnailRewritten(const QString &clipId);
    // The busy clip title: "<verb> “<name>”", the file name when unnamed.
    static QString clipTitle(const QString &verb, const MediaItem &clip);

    // --- Preferred audio track, metadata rebuild, metadata copy and paste -----------
    // One run of applyPreferredAudioTrack(), chained through queued calls.
    class AudioTrackRun;
    // The one-thread pool every audio-track edit and refresh runs on, made
    // on first use.
    QThreadPool &audioTrackPool();
    void setThumbnailEpoch(int epoch);
    // The display text of a value in a paste row: "Yes"/"No", the integer,
    // or the text in curly quotes cut at 40 characters.
    static QString display(const PropertyValue &value);
    // The text in curly quotes (cut as above), then " and <n> more" when
    // `more` is 1 or above.
    static QString shortQuote(const QString &text, qsizetype more);
    // applyMetadata() over many clips.
    void applyMetadataInBackground(const MetadataPayload &payload, const QSet<QString> &targetIDs,
                                   const QList<MetadataFieldChange> &changes);

    quint64 m_audioTrackGeneration = 0; // raised by every applyPreferredAudioTrack()
    int m_audioTrackRuns = 0;           // runs not yet ended
    std::unique_ptr<QThreadPool> m_audioTrackPool;
    MetadataReader m_metadataReader; // GUI thread; copied into each rebuild

    // --- Setters of published state -------------------------------------------
    void setPrefs(const LibraryPrefs &prefs);
    void setRecentLibraries(const QStringList &paths);
    void setClipCount(int count);
    void setDescribedClipCount(int count);
    void setTrashFailures(const QList<MediaItem> &clips);
    void setRenderedHighlightIDs(const QSet<QString> &ids);
    void setRenderingHighlightIDs(const QSet<QString> &ids);
    void clearCatalog();
    void onLibraryChangeNotice(const QString &noticePath);
    // Calls `fn` on every live browser in registration order; a browser that
    // dies during the walk (a window closed by another's reload) is skipped.
    void forEachLiveBrowser(const std::function<void(BrowserClient &)> &fn) const;

    // --- Import (LibraryStoreImport.cpp) --------------------------------------
    // One running import batch: its steps chain through queued callbacks
    // with the store as context.
    class ImportBatch;
    // The duplicates question, run modally for the whole application.
    static DuplicateResolution promptDuplicates(const QString &title, const QString &details,
                                                const QString &cancelLabel);
    // These clips, just marked "queued", are handed to the tagging queue in
    // import order.
    void handToTaggingQueue(const QStringList &clipIDs);
    // Starts the removal of an interrupted import's leftovers (open()).
    void sweepLeftovers(const Library &library);

    // --- Closing (LibraryStore.cpp) ----------------------------------------------
    // Work off the GUI thread on the open library's files (Library::Work):
    // closing the library waits until the holder is let go of. Null once
    // the library is closing. Requires an open library.
    std::shared_ptr<void> beginLibraryWork() const;
    // runOffThread() of `work` as such work, begun now (so a close waits for
    // it even before a thread takes it) and ended on the worker.
    template <typename T>
    void runLibraryWork(QThreadPool &pool, std::function<T()> work, std::function<void(Result<T>)> done)
    {
        runOffThread<T>(
            pool, this,
            [held = beginLibraryWork(), work = std::move(work)]() mutable -> T {
                const std::shared_ptr<void> ending = std::move(held);
                return work();
            },
            std::move(done));
    }
    // Lets go of the library (close(), the destructor): cancels what can be
    // cancelled, then Library::close(), which waits for the rest.
    void releaseLibrary(std::unique_ptr<Library> library);
    // GUI thread only; copied into each batch when it starts.
    FileImport m_fileImport;

    // --- AI tagging (LibraryStoreTagging.cpp) -----------------------------------
    // The tagging queue: made and resumed when a library opens (aiTagger),
    // detached when it closes (running jobs end in their own library and
    // start nothing), told to pick up clips another process queued.
    void startTaggingQueue();
    void stopTaggingQueue();
    void pickUpQueuedClips();
    // What the queue calls back into (AITaggingHost).
    class TaggingHost;


    // --- The fuzzy index's background build (LibraryStorePublishing.cpp) -----
    // The open's bulk work while it waits (open(), noteFirstListRead()):
    // whether it sweeps leftovers, and its time limit.
    struct OpenWork
    {
        bool sweep = false;
        Scheduler::Handle timeout;
        // The stored vectors' load began ahead of the rest (noteCountsRead()).
        bool vectorsLoading = false;
    };
    void beginOpenWork();

    // The build under way: its generation, its cancel flag and the edits of
    // single clips made since it started (a clip's entries, or nothing for a
    // removed clip), which its result gets on top. A removal of many clips
    // is kept whole in `hidden` instead (a share of its set); the result
    // hides those first, then takes the edits, so an edit after the removal
    // (a clip back again) wins and one before it is dropped with it.
    struct FuzzyBuild
    {
        quint64 generation = 0;
        std::shared_ptr<std::atomic_bool> cancelled;
        QHash<QString, std::optional<FuzzyIndex::PreparedClip>> edits;
        QSet<QString> hidden;
    };
    void updateFuzzyEntry(FuzzyIndex::PreparedClip clip);
    // From kFuzzyRefreshOffThreadFrom ids the entries are hidden, and
    // compactFuzzyIndex() drops them from a copy on the pool.
    void removeFuzzyEntries(const QSet<QString> &ids);
    // Drops the hidden entries from a copy of the index on the pool; the
    // copy takes the index's place when it lands, unless the index changed
    // meanwhile: then a copy of the index as it is now is compacted. One at
    // a time.
    void compactFuzzyIndex();
    bool m_fuzzyCompacting = false; // GUI thread only
    void publishFuzzyIndex(quint64 generation, std::shared_ptr<FuzzyIndex> built);
    // Drops the index and any build under way (close).
    void dropFuzzyIndex();

    // --- The fuzzy refreshes of single clips (LibraryStorePublishing.cpp) ----
    // The reads of refreshFuzzyEntries() under way. Reads may land in any
    // order, so a read's answer may put a clip's entries in only while no
    // newer read was asked for that clip. A rebuild or a close forgets every
    // read (a rebuild reads after the writes those reads were for, and a
    // closed library's answers are worthless); a deletion forgets the
    // deleted clips (an answer read before it would bring them back).
    //
    // The bookkeeping is per read, not per clip: each read (and each
    // deletion) keeps a share of its ids, and a clip's answer is the
    // newest when no later step lists the clip. A write of a hundred
    // thousand clips then costs a few steps to check, not a hundred
    // thousand entries to insert, look up and erase on the GUI thread.
    // Steps are kept while a read older than them is under way.
    class FuzzyRefreshes
    {
    public:
        FuzzyRefreshes() = default;
        FuzzyRefreshes(const FuzzyRefreshes &) = delete;
        FuzzyRefreshes &operator=(const FuzzyRefreshes &) = delete;
        ~FuzzyRefreshes();

        // A new read for `ids`, now the newest for each of them.
        quint64 begin(const QSet<QString> &ids);
        // Whether `read` is still the newest read asked for `id`.
        bool isNewest(quint64 read, const QString &id) const;
        // Whether `read` is still the newest read for every clip it was
        // asked for: no read or deletion came after it, nor a forgetAll().
        bool isNewestForAll(quint64 read) const;
        // Whether `read` is still the newest for some clip it was asked for.
        bool isNewestForAny(quint64 read) const;
        // The read landed: its clips no longer wait for it.
        void end(quint64 read);
        void forget(const QSet<QString> &ids);
        void forgetAll();
        bool isRunning() const { return m_running > 0; }

    private:
        struct Step
        {
            quint64 number = 0;
            QSet<QString> ids;
            bool running = false; // a read begun and not ended
        };
        const Step *stepOf(quint64 read) const;
        // Drops the steps no read under way is older than.
        void prune();

        quint64 m_last = 0;
        quint64 m_forgottenUpTo = 0; // reads numbered up to this are forgotten
        std::deque<Step> m_steps;    // by number
        int m_running = 0;           // reads begun and not yet ended
    };
    // Puts a landed read's entries in the index (those of clips it is still
    // the newest read for); `prepared` is empty when the read failed.
    void applyFuzzyRefresh(quint64 read, std::vector<FuzzyIndex::PreparedClip> prepared);
    // applyFuzzyRefresh() for a read of many clips (from
    // kFuzzyRefreshOffThreadFrom): the entries (of those clips the read is
    // still the newest for) go into a copy of the index on the pool, and
    // the copy takes the index's place when it lands, unless the index
    // changed meanwhile: then they go into a fresh copy of it.
    void applyFuzzyRefreshOffThread(quint64 read,
                                    std::shared_ptr<const std::vector<FuzzyIndex::PreparedClip>> prepared);
    // The end of a landed read, once its entries are in.
    void endFuzzyRefresh(quint64 read, bool current);
    static constexpr qsizetype kFuzzyRefreshOffThreadFrom = 2000;
    FuzzyRefreshes m_fuzzyRefreshes; // GUI thread only
    // Raised at every change of m_fuzzyIndex (GUI thread only): a copy
    // updated on the pool may replace it only while this stays.
    quint64 m_fuzzyIndexChanges = 0;

    // --- The clip counts' read (LibraryStorePublishing.cpp) -------------------
    // The read under way: its generation, the database it reads (a close or
    // another library makes its answer worthless) and whether another call
    // came while it ran.
    struct ClipCountsRead
    {
        quint64 generation = 0;
        std::shared_ptr<AppDatabase> database;
        bool again = false;
    };
    void startClipCountsRead();
    // Publishes a landed read (nullopt: it failed, and zeros are shown).
    void publishClipCounts(quint64 generation, std::optional<std::pair<int, int>> counts);
    std::optional<ClipCountsRead> m_clipCountsRead;
    quint64 m_clipCountsGeneration = 0;

    // --- The entry cache (LibraryStoreEntryCache.cpp) --------------------------
    // reload() without touching the cache: the data did not change.
    void reloadBrowsers();
    // fillEntryCache() on the next turn of the event loop.
    void fillSoon();
    // Fills the cache off the GUI thread: by one read of every clip, or by
    // the clips a carrying listing did not read, with its read.
    void startFill(std::shared_ptr<CarriedFill> listed);
    // Whether a fill for the cache's generation is under way: its own read,
    // or a listing carrying it that has not let go yet.
    bool isFillUnderWay();
    // Drops the entry cache and any fill under way (its result is dropped
    // on arrival); the contents are freed on the cache's thread.
    void dropEntryCache();
    // Frees a whole index on the index thread: freeing 100,000 clips' words
    // is itself a stall.
    void discardOffThread(FuzzyIndex index);

    // Set once at construction.
    EmbeddingIndexer *m_embeddings = nullptr; // child QObject
    std::unique_ptr<LibraryChangeNotice> m_changeObserver;

    // GUI thread only: published state.
    std::unique_ptr<Library> m_library;
    QList<FieldOption> m_tags;
    QList<Field> m_fields;
    QList<SavedView> m_savedViews;
    QSet<QString> m_renderedHighlightIDs;
    QSet<QString> m_renderingHighlightIDs;
    QHash<qint64, QString> m_tagNamesByID;
    QHash<qint64, FieldOption> m_tagsByID;
    int m_thumbnailEpoch = 0;
    int m_revision = 0;
    ValueWriteQueue *m_valueWrites = nullptr; // a child, made by the first value write
    // Raised by every catalog read asked for: a background read that lands
    // under another number is stale. And how many of those are out.
    quint64 m_catalogGeneration = 0;
    int m_catalogReads = 0;
    int m_aiUsageRevision = 0;
    QHash<qint64, QString> m_tagDisplayNamesByID;
    AITagger *m_aiTagger = nullptr; // child QObject while a library is open
    LibraryPrefs m_prefs;
    std::optional<QUuid> m_activeBrowserID;
    int m_clipCount = 0;
    int m_describedClipCount = 0;
    std::optional<NewLibraryRequest> m_newLibraryRequest;
    std::optional<ImportProgress> m_importProgress;
    QList<ImportFailure> m_importFailures;
    QStringList m_recentLibraries;
    std::optional<AppError> m_presentedError;
    QList<MediaItem> m_trashFailures;
    QSet<QString> m_trimmingClipIDs;
    QSet<QString> m_splittingClipIDs;
    std::optional<PropertySchemaImportPreview> m_schemaImportPreview;
    std::optional<PropertySchemaImportReading> m_schemaImportReading;
    quint64 m_schemaImportGeneration = 0; // the last reading started
    void setSchemaImportReading(const std::optional<PropertySchemaImportReading> &reading);
    // After an apply: windows off removed rows, then everything reloaded.
    void republishAfterSchemaImport(const PropertySchemaImport::Summary &summary);

    // GUI thread only: plain state.
    QMetaObject::Connection m_prefsObserver; // made by the first open, kept
    QList<WeakBrowser> m_browsers;
    FuzzyIndex m_fuzzyIndex;
    std::shared_ptr<SearchPlanner> m_searchPlanner; // set once at construction, never null
    std::shared_ptr<LongJob> m_importTask; // the long-job slot
    // The long job's off-thread work (hashing, the children of its groups),
    // kJobConcurrency threads. The destructor waits for it.
    std::unique_ptr<QThreadPool> m_jobPool;
    Scheduler::Handle m_fuzzyRebuildTask;
    // The fuzzy index's background build: one thread, waited for by the
    // destructor; the build under way and the count of builds started.
    std::unique_ptr<QThreadPool> m_indexPool;
    std::optional<FuzzyBuild> m_fuzzyBuild;
    std::optional<OpenWork> m_openWork;
    quint64 m_fuzzyGeneration = 0;
    bool m_fuzzyIndexReady = false;

    // GUI thread only: the entry cache, and the generation of the fill under
    // way. Fills run on a thread of their own, waited for by the destructor.
    bool m_cachesEntries = true; // set once at construction
    ClipEntryCache m_entryCache;
    std::optional<quint64> m_entryCacheFill;
    std::shared_ptr<std::atomic_bool> m_entryCacheFillCancelled;
    // The listing that carries the fill of m_entryCacheFill, if one does;
    // it tells when every copy of its source and read has gone.
    std::weak_ptr<FillCarrier> m_fillCarrier;
    bool m_fillIsCarried = false; // whether m_entryCacheFill is a listing's
    std::unique_ptr<QThreadPool> m_entryCachePool;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LibraryStore::ClickModifiers)

} // namespace frondel
