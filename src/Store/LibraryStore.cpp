// LibraryStore: state, errors, the browser registry and labels; opening and
// closing libraries and the recent list.
#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Database/IdPool.h"
#include "Database/ReadIndexes.h"
#include "Browser/BrowserClient.h"
#include "Query/ClipQuery.h"
#include "Search/Ask/GatewayPlanner.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Search/Embedding/SentenceEmbedder.h"
#include "Search/Embedding/WordVectorEmbedder.h"
#include "Library/Library.h"
#include "Library/LibraryFolder.h"
#include "Library/LibraryChangeNotice.h"
#include "Library/LibraryGuide.h"
#include "Library/LibrarySettings.h"
#include "Models/AICall.h"
#include "Library/RecentLibraries.h"
#include "Media/EditJournal.h"
#include "Media/LeftoverFiles.h"
#include "Support/AppDefaults.h"
#include "Support/AppEvents.h"
#include "Support/AppSettings.h"
#include "Support/OffThread.h"
#include "Support/Scheduler.h"
#include "Support/ThumbnailCache.h"
#include "Support/Timing.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace frondel {

namespace {

// How long after a close the id pool is swept: time for the closed
// library's tables to be freed.
constexpr std::chrono::milliseconds kIdSweepDelay{2000};

// A folder path as the store keeps it: absolute, without a trailing slash,
// otherwise as given (not resolved: the recent list and the last-library
// key keep the path the user chose).
QString folderPathOf(const QString &path)
{
    QString absolute = QFileInfo(path).isAbsolute() ? path : QDir::current().absoluteFilePath(path);
    while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/')))
        absolute.chop(1);
    return absolute;
}

bool itemExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool holdsLibrary(const QString &folder) { return LibraryFolder::holdsLibrary(folder); }
bool isEmptyFolder(const QString &folder) { return LibraryFolder::isEmpty(folder); }

} // namespace

LibraryStore::LibraryStore(Options options, QObject *parent)
    : QObject(parent), m_jobPool(std::make_unique<QThreadPool>()), m_indexPool(std::make_unique<QThreadPool>()),
      m_cachesEntries(options.cachesEntries.value_or(true)), m_entryCachePool(std::make_unique<QThreadPool>())
{
    m_entryCachePool->setMaxThreadCount(1);
    m_entryCachePool->setObjectName(QStringLiteral("Frondel entry cache"));
    m_jobPool->setMaxThreadCount(kJobConcurrency);
    m_jobPool->setObjectName(QStringLiteral("Frondel long job"));
    m_indexPool->setMaxThreadCount(1);
    m_indexPool->setObjectName(QStringLiteral("Frondel fuzzy index"));
    m_recentLibraries = RecentLibraries::all();

    std::unique_ptr<Embedder> embedder = options.embedder ? std::move(options.embedder) : defaultEmbedder();
    m_embeddings = new EmbeddingIndexer(
        std::move(embedder),
        [this]() -> std::shared_ptr<AppDatabase> { return m_library ? m_library->database() : nullptr; },
        [](const std::optional<QSet<QString>> &ids, Connection &db, const EmbeddingIndexer::DocumentSink &sink) {
            ClipQuery::forEachSemanticDocument(ids, db, sink);
        },
        this);
    // Views that watch only the store still learn of the indexer's status
    // and revision.
    connect(m_embeddings, &EmbeddingIndexer::statusChanged, this, &LibraryStore::embeddingsChanged);
    connect(m_embeddings, &EmbeddingIndexer::revisionChanged, this, &LibraryStore::embeddingsChanged);
    connect(m_embeddings, &EmbeddingIndexer::withoutProseChanged, this, &LibraryStore::embeddingsChanged);
    connect(m_embeddings, &EmbeddingIndexer::meaningIndexChanged, this, &LibraryStore::meaningIndexChanged);

    // The observation dies with the store, so its handler may hold `this`.
    const QDBusConnection bus = options.noticeConnectionName.isEmpty()
                                    ? QDBusConnection::sessionBus()
                                    : QDBusConnection(options.noticeConnectionName);
    m_changeObserver = LibraryChangeNotice::observe(
        [this](const QString &noticePath) { onLibraryChangeNotice(noticePath); }, bus);

    // The Ask planner holds the store weakly: a planner outliving the store
    // (a shared fake) sees no library and records nothing.
    m_searchPlanner = options.planner;
    if (!m_searchPlanner) {
        QPointer<LibraryStore> store(this);
        m_searchPlanner = std::make_shared<GatewayPlanner>(
            [store]() -> std::optional<LibrarySettings> {
                if (!store || !store->m_library)
                    return std::nullopt;
                return LibrarySettings::load(store->m_library->rootPath());
            },
            [store](const AICall &call) {
                if (store)
                    store->recordAICall(call);
            });
    }
}

LibraryStore::~LibraryStore()
{
    // Values still waiting for their turn are written now: the queue goes
    // with the store.
    runWaitingValueWrites();
    // First, while the library it reads through is still here.
    delete m_embeddings;
    m_embeddings = nullptr;
    // The library's files are let go of before the process goes on without
    // the store (or ends), as a close would.
    if (m_library)
        releaseLibrary(std::move(m_library));
    // A job's children captured copies of what they use; their results are
    // dropped with the groups that were to take them.
    m_jobPool->waitForDone();
    // A build under way finds its result dropped (its context is going).
    if (m_fuzzyBuild)
        m_fuzzyBuild->cancelled->store(true);
    m_indexPool->waitForDone();
    if (m_entryCacheFillCancelled)
        m_entryCacheFillCancelled->store(true);
    m_entryCachePool->waitForDone();
}

std::unique_ptr<Embedder> LibraryStore::defaultEmbedder()
{
    if (SentenceEmbedder::isBundled())
        return std::make_unique<SentenceEmbedder>();
    return std::make_unique<WordVectorEmbedder>();
}

void LibraryStore::assertGuiThread() const
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "LibraryStore", "GUI thread only");
}

// --- Published state ---------------------------------------------------------

void LibraryStore::setPresentedError(const std::optional<AppError> &error)
{
    assertGuiThread();
    if (m_presentedError == error)
        return;
    m_presentedError = error;
    emit presentedErrorChanged();
}

void LibraryStore::setNewLibraryRequest(const std::optional<NewLibraryRequest> &request)
{
    assertGuiThread();
    if (m_newLibraryRequest == request)
        return;
    m_newLibraryRequest = request;
    emit newLibraryRequestChanged();
}

void LibraryStore::setActiveBrowserID(const std::optional<QUuid> &id)
{
    assertGuiThread();
    if (m_activeBrowserID == id)
        return;
    m_activeBrowserID = id;
    emit activeBrowserIDChanged();
}

void LibraryStore::setPrefs(const LibraryPrefs &prefs)
{
    if (m_prefs == prefs)
        return;
    m_prefs = prefs;
    emit prefsChanged();
}

void LibraryStore::setRecentLibraries(const QStringList &paths)
{
    if (m_recentLibraries == paths)
        return;
    m_recentLibraries = paths;
    emit recentLibrariesChanged();
}

void LibraryStore::setClipCount(int count)
{
    if (m_clipCount == count)
        return;
    m_clipCount = count;
    emit clipCountChanged();
}

void LibraryStore::setDescribedClipCount(int count)
{
    if (m_describedClipCount == count)
        return;
    m_describedClipCount = count;
    emit describedClipCountChanged();
}

void LibraryStore::setTrashFailures(const QList<MediaItem> &clips)
{
    if (m_trashFailures == clips)
        return;
    m_trashFailures = clips;
    emit trashFailuresChanged();
}

void LibraryStore::setRenderedHighlightIDs(const QSet<QString> &ids)
{
    if (m_renderedHighlightIDs == ids)
        return;
    m_renderedHighlightIDs = ids;
    emit renderedHighlightIDsChanged();
}

void LibraryStore::setRenderingHighlightIDs(const QSet<QString> &ids)
{
    if (m_renderingHighlightIDs == ids)
        return;
    m_renderingHighlightIDs = ids;
    emit renderingHighlightIDsChanged();
}

void LibraryStore::clearCatalog()
{
    const bool wasEmpty = m_tags.isEmpty() && m_fields.isEmpty() && m_savedViews.isEmpty()
                          && m_tagNamesByID.isEmpty() && m_tagsByID.isEmpty() && m_tagDisplayNamesByID.isEmpty();
    m_tags.clear();
    m_fields.clear();
    m_savedViews.clear();
    m_tagNamesByID.clear();
    m_tagsByID.clear();
    m_tagDisplayNamesByID.clear();
    if (!wasEmpty)
        emit catalogChanged();
}

SearchPlanner *LibraryStore::searchPlanner()
{
    assertGuiThread();
    return m_searchPlanner.get();
}

// --- Browser registry ----------------------------------------------------------

void LibraryStore::registerBrowser(BrowserClient *browser)
{
    assertGuiThread();
    Q_ASSERT(browser);
    m_browsers.removeIf([](const WeakBrowser &entry) { return entry.browser.isNull(); });
    m_browsers.append(WeakBrowser{browser});
    if (!m_activeBrowserID)
        setActiveBrowserID(browser->id());
}

QList<BrowserClient *> LibraryStore::liveBrowsers() const
{
    assertGuiThread();
    QList<BrowserClient *> live;
    for (const WeakBrowser &entry : m_browsers) {
        if (entry.browser)
            live.append(entry.browser.data());
    }
    return live;
}

void LibraryStore::forEachLiveBrowser(const std::function<void(BrowserClient &)> &fn) const
{
    QList<QPointer<BrowserClient>> snapshot;
    for (const WeakBrowser &entry : m_browsers) {
        if (entry.browser)
            snapshot.append(entry.browser);
    }
    for (const QPointer<BrowserClient> &browser : snapshot) {
        if (browser)
            fn(*browser);
    }
}

BrowserClient *LibraryStore::activeBrowser() const
{
    const QList<BrowserClient *> live = liveBrowsers();
    if (m_activeBrowserID) {
        for (BrowserClient *browser : live) {
            if (browser->id() == *m_activeBrowserID)
                return browser;
        }
    }
    return live.isEmpty() ? nullptr : live.first();
}

// --- Labels and entry readers --------------------------------------------------

std::optional<Field> LibraryStore::primaryScaleField() const
{
    for (const Field &field : m_fields) {
        if (field.type == FieldType::Scale)
            return field;
    }
    return std::nullopt;
}

QString LibraryStore::sortLabel(const ClipSortOrder &order) const
{
    const ClipSortKey &key = order.key;
    switch (key.kind()) {
    case ClipSortKey::Kind::Imported:
        return QStringLiteral("Imported");
    case ClipSortKey::Kind::Created:
        return QStringLiteral("Created");
    case ClipSortKey::Kind::Name:
        return QStringLiteral("Name");
    case ClipSortKey::Kind::Duration:
        return QStringLiteral("Duration");
    case ClipSortKey::Kind::Size:
        return QStringLiteral("File size");
    case ClipSortKey::Kind::Pixels:
        return QStringLiteral("Dimensions");
    case ClipSortKey::Kind::PrimaryScale:
        if (const std::optional<Field> field = primaryScaleField())
            return field->name;
        return QStringLiteral("Rating");
    case ClipSortKey::Kind::Relevance:
        return QStringLiteral("Relevance");
    case ClipSortKey::Kind::Scale:
    case ClipSortKey::Kind::Bool:
    case ClipSortKey::Kind::Text:
    case ClipSortKey::Kind::Tags:
        for (const Field &field : m_fields) {
            if (field.id == key.fieldId())
                return field.name;
        }
        return QStringLiteral("Property");
    }
    return QStringLiteral("Property");
}

std::pair<QString, QString> LibraryStore::directionLabels(const ClipSortKey &key)
{
    switch (key.kind()) {
    case ClipSortKey::Kind::Imported:
    case ClipSortKey::Kind::Created:
        return {QStringLiteral("Newest first"), QStringLiteral("Oldest first")};
    case ClipSortKey::Kind::Name:
    case ClipSortKey::Kind::Text:
    case ClipSortKey::Kind::Tags:
        return {QStringLiteral(u"Z\u2013A"), QStringLiteral(u"A\u2013Z")};
    case ClipSortKey::Kind::Duration:
        return {QStringLiteral("Longest first"), QStringLiteral("Shortest first")};
    case ClipSortKey::Kind::Size:
    case ClipSortKey::Kind::Pixels:
        return {QStringLiteral("Largest first"), QStringLiteral("Smallest first")};
    case ClipSortKey::Kind::Scale:
    case ClipSortKey::Kind::PrimaryScale:
        return {QStringLiteral("Highest first"), QStringLiteral("Lowest first")};
    case ClipSortKey::Kind::Bool:
        return {QStringLiteral("Yes first"), QStringLiteral("No first")};
    case ClipSortKey::Kind::Relevance:
        return {QStringLiteral("Best match first"), QStringLiteral("Worst match first")};
    }
    return {};
}

std::optional<LibraryEntry> LibraryStore::entry(const QString &clipId) const
{
    assertGuiThread();
    if (!m_library)
        return std::nullopt;
    try {
        const QList<LibraryEntry> entries = m_library->database()->read(
            [&](Connection &c) { return ClipQuery::clipEntries(QStringList{clipId}, c); });
        if (entries.isEmpty())
            return std::nullopt;
        return entries.first();
    } catch (...) {
        // Callers show nothing for a clip they cannot read, as for one that
        // was deleted meanwhile.
        return std::nullopt;
    }
}

QList<LibraryEntry> LibraryStore::resolveEntries(const QSet<QString> &clipIDs) const
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return {};
    QStringList ids(clipIDs.begin(), clipIDs.end());
    std::sort(ids.begin(), ids.end());
    try {
        return m_library->database()->read([&](Connection &c) { return ClipQuery::clipEntries(ids, c); });
    } catch (...) {
        // As for clips that no longer exist: nothing to act on.
        return {};
    }
}

// --- Write shape -----------------------------------------------------------------

bool LibraryStore::performWrite(const QString &failureTitle, const std::function<void(Connection &)> &body,
                                const std::function<void()> &republish)
{
    return runWrite(failureTitle, body, republish);
}

bool LibraryStore::performWriteDroppingFailure(const std::function<void(Connection &)> &body,
                                               const std::function<void()> &republish)
{
    return runWrite(std::nullopt, body, republish);
}

bool LibraryStore::runWrite(const std::optional<QString> &failureTitle, const std::function<void(Connection &)> &body,
                            const std::function<void()> &republish)
{
    assertGuiThread();
    if (!m_library)
        return false;
    // Value writes given earlier land first.
    runWaitingValueWrites();
    // Held for the call: the body may not close the library, but the pool
    // must outlive the transaction whatever happens.
    const std::shared_ptr<AppDatabase> database = m_library->database();
    try {
        database->write([&](Connection &c) { body(c); });
    } catch (...) {
        if (failureTitle)
            setPresentedError(AppError::make(*failureTitle, describe(std::current_exception())));
        return false;
    }
    if (republish)
        republish();
    return true;
}

// --- Opening and closing ---------------------------------------------------------

void LibraryStore::open(const QString &folderPath)
{
    assertGuiThread();
    if (m_library)
        close();
    if (m_importTask)
        return; // the refused close() has shown "Busy"

    const QString path = folderPathOf(folderPath);
    // A database made by this open has no rows yet: every copy in the
    // folder would look like a leftover (a library whose library.db was
    // lost), so nothing is swept then.
    const bool hadDatabase = QFileInfo::exists(QDir(path).filePath(QString::fromLatin1(Library::kDatabaseFileName)));
    std::optional<Library> opened;
    try {
        opened = Library::openOrCreate(path);
    } catch (...) {
        // No library is open now (the old one was closed above). The key
        // names a library exactly while one is open, so it goes too.
        AppDefaults::remove(QString::fromLatin1(kLibraryPathKey));
        throw;
    }

    // An edit of a clip's file killed midway is finished or undone before
    // anything reads the rows: a few renames, so it stays on this thread.
    try {
        EditJournal::recover(*opened);
    } catch (const std::exception &e) {
        // The journals stay and the next open tries again; meanwhile every
        // stored file is whole (a row may show a clip's edit not yet moved
        // into place).
        qWarning().noquote() << "Couldn't finish interrupted edits:" << e.what();
    }
    m_library = std::make_unique<Library>(std::move(*opened));
    emit libraryChanged();

    AppSettings::load(path);
    setPrefs(AppSettings::current());
    if (!m_prefsObserver) {
        m_prefsObserver = connect(&AppEvents::shared(), &AppEvents::libraryPrefsChanged, this,
                                  [this]() { setPrefs(AppSettings::current()); });
    }
    AppDefaults::setValue(QString::fromLatin1(kLibraryPathKey), path);

    // The windows go back to the Library shelf now. Their lists are read on
    // the next turn, once per window for this and the reload() at the end,
    // with the catalog, the counts and the indexes' pass below in place.
    forEachLiveBrowser([](BrowserClient &browser) { browser.libraryDidChange(); });

    RecentLibraries::noteOpened(path);
    LibraryGuide::install(path, LibraryGuide::bundledToolPath()); // best effort; the answer does not matter
    setRecentLibraries(RecentLibraries::all());

    // The few reads the GUI thread makes itself come before any background
    // work starts: they read on the GUI thread's own connection, but the
    // disk is shared with the sweep, the indexes' pass, the stored vectors,
    // the entry cache and the windows' lists and counts, which each read for
    // seconds in a big library.
    reloadCatalog();
    reloadClipCounts();
    reloadRenderIndex();
    startTaggingQueue();

    forEachLiveBrowser([](BrowserClient &browser) { browser.reloadCounts(); });
    reload();

    // The bulk work (the sweep, the stored vectors, the indexes' pass, the
    // embedder) reads for seconds in a big library; started now it would
    // share the disk, the processors and the allocator with the windows'
    // first lists and counts. It waits until a window has its whole first
    // list, at most kOpenWorkDelay.
    // With no window open nobody waits for a list, and it starts at once.
    m_openWork = OpenWork{hadDatabase, {}};
    if (liveBrowsers().isEmpty()) {
        beginOpenWork();
        return;
    }
    m_openWork->timeout = Scheduler::shared().after(kOpenWorkDelay, this, [this]() { beginOpenWork(); });
}

namespace {

// Gives a library the indexes its reads want (ReadIndexes) when it lacks
// them: a read looks, and only then the writer makes them, once per library.
// Failing leaves the lists slower, not wrong: it is dropped, and the next
// open tries again. So does a close, which stops the write rather than wait
// for it (seconds in a big library).
void createReadIndexes(const std::shared_ptr<AppDatabase> &database, QObject *context)
{
    database->asyncBackgroundRead<bool>(
        context, [](Connection &c) { return ReadIndexes::anyMissing(c); },
        [database, context](Result<bool> missing) {
            if (!missing.hasValue() || !missing.get())
                return;
            database->asyncBackgroundWrite<bool>(
                context,
                [](Connection &c) {
                    ReadIndexes::createMissing(c);
                    return true;
                },
                [](Result<bool>) {});
        });
}

} // namespace

void LibraryStore::noteFirstListRead()
{
    assertGuiThread();
    beginOpenWork();
}

void LibraryStore::noteCountsRead()
{
    assertGuiThread();
    if (!m_openWork || m_openWork->vectorsLoading || !m_library)
        return;
    m_openWork->vectorsLoading = true;
    m_embeddings->libraryOpened();
}

void LibraryStore::beginOpenWork()
{
    assertGuiThread();
    if (!m_openWork || !m_library)
        return;
    OpenWork work = *std::exchange(m_openWork, std::nullopt);
    work.timeout.cancel();
    if (work.sweep)
        sweepLeftovers(*m_library);
    createReadIndexes(m_library->database(), this);
    // The indexer first: the pass that builds both indexes belongs to the
    // library it now knows.
    if (!work.vectorsLoading)
        m_embeddings->libraryOpened();
    rebuildFuzzyIndex();
    m_embeddings->prewarm();
}

void LibraryStore::close()
{
    assertGuiThread();
    if (!m_library)
        return;
    if (refuseWhileJobRuns(SlotRequest::Close))
        return;

    stopTaggingQueue();
    if (m_openWork) {
        m_openWork->timeout.cancel();
        m_openWork.reset();
    }
    releaseLibrary(std::move(m_library));
    emit libraryChanged();

    AppSettings::load(std::nullopt);
    setPrefs(LibraryPrefs{});

    clearCatalog();
    setClipCount(0);
    setDescribedClipCount(0);
    setRenderedHighlightIDs({});
    setRenderingHighlightIDs({});
    // The closed library's clip ids leave the id pool once the tables that
    // held them are gone; those are freed on pool threads meanwhile.
    Scheduler::shared().after(kIdSweepDelay, this, []() { workPool().start(&IdPool::sweep); });

    setImportProgress(std::nullopt);
    setImportFailures({});
    setTrashFailures({});
    // A properties file read against this library says nothing about the
    // next: its reading is dropped and its preview goes (an apply under way
    // lands in this library).
    cancelPropertySchemaImportPreview();
    setSchemaImportPreview(std::nullopt);

    forEachLiveBrowser([](BrowserClient &browser) { browser.libraryDidChange(); });
    ThumbnailCache::shared().removeAll();
    AppDefaults::remove(QString::fromLatin1(kLibraryPathKey));
}

void LibraryStore::openRecent(const QString &folderPath)
{
    assertGuiThread();
    const QString path = folderPathOf(folderPath);
    if (!itemExists(path)) {
        setPresentedError(AppError::make(QStringLiteral("Library Not Found"),
                                         path + QStringLiteral(" no longer exists. It may have been moved or deleted.")));
        setRecentLibraries(RecentLibraries::all());
        return;
    }
    // Only a folder that already holds a library is opened: open() creates
    // whatever is missing, which would turn any folder (a home folder, a
    // folder of originals) into a library.
    if (holdsLibrary(path)) {
        try {
            open(path);
        } catch (...) {
            setPresentedError(
                AppError::make(QStringLiteral("Couldn't Open Library"), describe(std::current_exception())));
        }
        return;
    }
    if (QFileInfo(path).isDir() && isEmptyFolder(path)) {
        setNewLibraryRequest(NewLibraryRequest{QUuid::createUuid(), path});
        return;
    }
    setPresentedError(AppError::make(
        QStringLiteral("That folder isn't a library"),
        QStringLiteral(u"Pick the folder that holds library.db, or make a new library with File \u203a New Library.")));
}

void LibraryStore::clearRecents()
{
    assertGuiThread();
    AppDefaults::setStringList(QString::fromLatin1(AppDefaults::kRecentLibrariesKey), {});
    setRecentLibraries(RecentLibraries::all());
}

void LibraryStore::restoreLastLibrary()
{
    assertGuiThread();
    const std::optional<QString> path = AppDefaults::string(QString::fromLatin1(kLibraryPathKey));
    if (!path || path->isEmpty())
        return;
    // As in openRecent(): a folder that is gone, or no longer holds a
    // library, is left alone and the welcome view stays.
    if (!holdsLibrary(*path))
        return;
    try {
        open(*path);
    } catch (...) {
        // A failed reopen at launch is not reported: the welcome view is the
        // answer, and the user picks a library there.
    }
}

std::shared_ptr<void> LibraryStore::beginLibraryWork() const
{
    std::optional<Library::Work> work = m_library->beginWork();
    if (!work)
        return nullptr;
    return std::make_shared<Library::Work>(std::move(*work));
}

void LibraryStore::releaseLibrary(std::unique_ptr<Library> library)
{
    assertGuiThread();
    // Values given and not yet begun are written now, in order: once the
    // database is closed, a write asked for later would throw.
    runWaitingValueWrites();
    // What can stop is told first, so the close below waits the least: the
    // database's bulk reads and writes, then the background builds and
    // reads (their answers are dropped), the indexer's generation, the
    // counts' read. The bulk reads first: they wind down (a read under way
    // stops at its next step, one waiting gives up) while this thread drops
    // the builds, and a read that ends meanwhile hands its connection back
    // as a closing library's, without first freeing the pages it cached.
    library->database()->stopBackgroundWork();
    dropFuzzyIndex();
    dropEntryCache();
    if (m_embeddings)
        m_embeddings->libraryClosed();
    m_clipCountsRead.reset();
    const double start = Timing::now();
    library->close();
    Timing::log([]() { return QStringLiteral("library closed"); }, start);
}

// Removes, off the GUI thread, what an import killed midway left in the
// folder (LeftoverFiles). Nothing is shown: the files were invisible to the
// user and nothing of theirs is lost; a sweep that fails is tried again at
// the next open.
void LibraryStore::sweepLeftovers(const Library &library)
{
    // A close stops the sweep's read and waits for its work on files
    // (which stops between two files); a sweep still waiting for a thread
    // finds the library closing and sweeps nothing.
    runOffThread<LeftoverFiles::Report>(
        workPool(), this,
        [library, openedAt = Scheduler::shared().now()]() { return LeftoverFiles::sweep(library, openedAt); },
        [](Result<LeftoverFiles::Report> result) {
            try {
                const LeftoverFiles::Report report = std::move(result).get();
                if (report.temporaries + report.copies + report.thumbnails + report.kept + report.restored
                        + report.workFiles
                    > 0)
                    qInfo().noquote() << "Removed what interrupted work left:" << report.temporaries
                                      << "partial copies," << report.copies << "copies and" << report.thumbnails
                                      << "thumbnails without a clip," << report.workFiles
                                      << "temporary work files;" << report.restored << "replaced files put back;"
                                      << report.kept << "could not be removed";
            } catch (...) {
                // Not reported: the leftovers stay invisible and the next
                // open sweeps again.
            }
        });
}

} // namespace frondel
