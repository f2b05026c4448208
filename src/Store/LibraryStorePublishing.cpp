// LibraryStore: republishing after changes, and live filter pruning.
//
// Every write is followed by some of these operations, chosen by what the
// write changed. They re-read the catalog and counts into the published
// state, keep the fuzzy word index and the vector index current, and make
// the browser windows run their queries again. None of them throws: only a
// failed catalog read is reported ("Couldn't Load Sidebar"); the other reads
// absorb their failures and go on with what they have.
#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Browser/BrowserClient.h"
#include "Query/ClipQuery.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Library/Library.h"
#include "Library/LibraryChangeNotice.h"
#include "Support/AppSettings.h"
#include "Support/OffThread.h"
#include "Support/SharedSets.h"

#include <QThreadPool>
#include <functional>
#include <memory>
#include <algorithm>
#include <utility>

namespace frondel {

// Not in the anonymous namespace: the store's CatalogBuild is one.
namespace catalogs {

// The property whose tags show with their plain name in lists.
const QString kLooseTagsProperty = QStringLiteral("Tags");

// A catalog at least this long is freed on the pool once replaced.
constexpr qsizetype kFreedOnThePoolFrom = 10000;

// The catalog's three lists and the lookup maps made from them.
struct Catalog
{
    QList<FieldOption> tags;
    QList<Field> fields;
    QList<SavedView> savedViews;
    QHash<qint64, QString> tagNamesByID;
    QHash<qint64, FieldOption> tagsByID;
    QHash<qint64, QString> tagDisplayNamesByID;
};

// Reads the catalog and makes its maps. Any thread.
Catalog readCatalog(Connection &c)
{
    Catalog catalog;
    catalog.tags = FieldOption::fetch(c, QStringLiteral("ORDER BY name"));
    catalog.fields = Field::fetch(c, QStringLiteral("ORDER BY sortIndex, name"));
    Statement views = c.prepare(SavedView::selectSql() + QStringLiteral(" ORDER BY name"));
    while (views.step())
        catalog.savedViews.append(SavedView::fromRow(views));

    QHash<qint64, QString> fieldNames;
    for (const Field &field : std::as_const(catalog.fields)) {
        if (field.id)
            fieldNames.insert(*field.id, field.name);
    }
    catalog.tagNamesByID.reserve(catalog.tags.size());
    catalog.tagsByID.reserve(catalog.tags.size());
    catalog.tagDisplayNamesByID.reserve(catalog.tags.size());
    for (const FieldOption &tag : std::as_const(catalog.tags)) {
        if (!tag.id)
            continue;
        catalog.tagNamesByID.insert(*tag.id, tag.name);
        catalog.tagsByID.insert(*tag.id, tag);
        // The test is on the property's name, not its role: a property the
        // user named "Tags" reads as loose tags in every list.
        const auto field = fieldNames.constFind(tag.fieldId);
        const bool prefixed = field != fieldNames.constEnd() && *field != kLooseTagsProperty;
        catalog.tagDisplayNamesByID.insert(*tag.id, prefixed ? *field + QStringLiteral(": ") + tag.name : tag.name);
    }
    return catalog;
}

} // namespace catalogs

namespace {

// How long refreshed fuzzy entries wait for a reload's read to let go of its
// copy of the index (its scoring takes a few tenths of a second at most).
constexpr qint64 kSharedIndexWaitMs = 1000;

// Adds the ids of the tags that the tree's tag conditions list.
void collectTagIDs(const FilterNode &node, QSet<qint64> &into)
{
    if (const FilterNode::Group *group = node.as<FilterNode::Group>()) {
        for (const FilterNode &child : group->children)
            collectTagIDs(child, into);
    } else if (const FilterNode::Tags *tags = node.as<FilterNode::Tags>()) {
        into.unite(tags->ids);
    }
}

bool filtersByText(const BrowserClient &browser)
{
    const ActiveFilters filters = browser.filters();
    return filters.predicate && !filters.predicate->textQueries().isEmpty();
}

} // namespace

void LibraryStore::reload()
{
    assertGuiThread();
    dropEntryCache();
    reloadBrowsers();
}

void LibraryStore::reloadClips(const QSet<QString> &clipIDs)
{
    assertGuiThread();
    m_entryCache.markStale(clipIDs);
    reloadBrowsers();
}

void LibraryStore::reloadBrowsers()
{
    assertGuiThread();
    ++m_revision;
    emit revisionChanged();
    forEachLiveBrowser([](BrowserClient &browser) { browser.reload(); });
}

struct LibraryStore::CatalogBuild : catalogs::Catalog
{
};

void LibraryStore::reloadCatalog()
{
    assertGuiThread();
    if (!m_library)
        return;
    // A background read still out is older than this one.
    ++m_catalogGeneration;
    CatalogBuild build;
    try {
        static_cast<catalogs::Catalog &>(build) = m_library->database()->read(catalogs::readCatalog);
    } catch (...) {
        setPresentedError(AppError::make(QStringLiteral("Couldn't Load Sidebar"), describe(std::current_exception())));
        return;
    }
    putCatalogInPlace(std::move(build));
}

void LibraryStore::reloadCatalogInBackground(std::function<void()> then)
{
    assertGuiThread();
    if (!m_library)
        return;
    const quint64 generation = ++m_catalogGeneration;
    ++m_catalogReads;
    const std::shared_ptr<AppDatabase> database = m_library->database();
    database->asyncRead<std::shared_ptr<CatalogBuild>>(
        this,
        [](Connection &c) {
            auto build = std::make_shared<CatalogBuild>();
            static_cast<catalogs::Catalog &>(*build) = catalogs::readCatalog(c);
            return build;
        },
        [this, generation, database, then = std::move(then)](Result<std::shared_ptr<CatalogBuild>> result) {
            --m_catalogReads;
            // Closed, or another library opened: its catalog is in place.
            if (!m_library || m_library->database() != database)
                return;
            try {
                std::shared_ptr<CatalogBuild> build = std::move(result).get();
                // A newer read put its catalog in place, or will.
                if (generation == m_catalogGeneration)
                    putCatalogInPlace(std::move(*build));
            } catch (...) {
                if (generation == m_catalogGeneration)
                    setPresentedError(
                        AppError::make(QStringLiteral("Couldn't Load Sidebar"), describe(std::current_exception())));
            }
            if (then)
                then();
        });
}

void LibraryStore::putCatalogInPlace(CatalogBuild &&build)
{
    // The maps follow from the lists, so the lists tell whether anything
    // changed.
    const bool changed = build.tags != m_tags || build.fields != m_fields || build.savedViews != m_savedViews;
    std::swap(m_tags, build.tags);
    std::swap(m_fields, build.fields);
    std::swap(m_savedViews, build.savedViews);
    std::swap(m_tagNamesByID, build.tagNamesByID);
    std::swap(m_tagsByID, build.tagsByID);
    std::swap(m_tagDisplayNamesByID, build.tagDisplayNamesByID);
    // The old catalog goes on the pool: a library of a few hundred thousand
    // tags takes the GUI thread tens of milliseconds to free.
    letGoOn(workPool(), std::move(static_cast<catalogs::Catalog &>(build)),
            [](const catalogs::Catalog &old) { return old.tags.size() < catalogs::kFreedOnThePoolFrom; });
    if (changed)
        emit catalogChanged();
}

void LibraryStore::reloadClipCounts()
{
    assertGuiThread();
    if (!m_library) {
        m_clipCountsRead.reset();
        setClipCount(0);
        setDescribedClipCount(0);
        return;
    }
    // One read at a time: writes in a burst each ask, and at 100,000 clips
    // every read walks the whole table. The read under way may have begun
    // before the latest write, so one more follows it.
    if (m_clipCountsRead && m_clipCountsRead->database == m_library->database()) {
        m_clipCountsRead->again = true;
        return;
    }
    startClipCountsRead();
}

void LibraryStore::startClipCountsRead()
{
    const quint64 generation = ++m_clipCountsGeneration;
    const std::shared_ptr<AppDatabase> database = m_library->database();
    m_clipCountsRead = ClipCountsRead{generation, database, false};
    database->asyncRead<std::pair<int, int>>(
        this,
        [](Connection &c) {
            // Two counts, each over an index of its own (ReadIndexes): one
            // pass over the table would read every description.
            return std::pair<int, int>{
                int(c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem")).value_or(0)),
                int(c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem WHERE description <> ''"))
                        .value_or(0))};
        },
        [this, generation](Result<std::pair<int, int>> result) {
            publishClipCounts(generation,
                              result.hasValue() ? std::optional(std::move(result).get()) : std::nullopt);
        });
}

void LibraryStore::publishClipCounts(quint64 generation, std::optional<std::pair<int, int>> counts)
{
    assertGuiThread();
    // A newer read took this one's place.
    if (!m_clipCountsRead || m_clipCountsRead->generation != generation)
        return;
    const ClipCountsRead read = *std::exchange(m_clipCountsRead, std::nullopt);
    // Closed meanwhile: the close already shows zeros.
    if (!m_library)
        return;
    // Another library opened meanwhile: these numbers are the old one's.
    if (m_library->database() != read.database) {
        startClipCountsRead();
        return;
    }
    // The counts decorate the sidebar and the status line; a failed read
    // shows zeros rather than an alert.
    const std::pair<int, int> shown = counts.value_or(std::pair<int, int>{0, 0});
    setClipCount(shown.first);
    setDescribedClipCount(shown.second);
    if (read.again)
        startClipCountsRead();
}

void LibraryStore::reloadCatalogAndCounts()
{
    reloadCatalog();
    reloadClipCounts();
    forEachLiveBrowser([](BrowserClient &browser) { browser.reloadCounts(); });
}

bool LibraryStore::anyBrowserFiltersByText() const
{
    for (BrowserClient *browser : liveBrowsers()) {
        if (filtersByText(*browser))
            return true;
    }
    return false;
}

void LibraryStore::refreshFuzzyEntries(const QSet<QString> &clipIDs)
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return;
    // Whatever changed these clips' text changed their entries too.
    m_entryCache.markStale(clipIDs);
    // The write is committed, so a read begun now sees it. Reading a
    // thousand clips' documents and splitting them into words is a tenth
    // of a second in a big library: both run off the GUI thread, which only
    // puts the words in when they land. The ids travel as shares of the
    // caller's set: nothing here walks them on the GUI thread.
    //
    // Only the documents are read on the connection. Splitting a whole
    // library's text into words takes seconds, and a read that lasted that
    // long kept a close waiting for its reader (a close waits for every
    // read to end), and kept the log from being copied into the library
    // file meanwhile, so the close copied it all on the GUI thread.
    const quint64 read = m_fuzzyRefreshes.begin(clipIDs);
    const std::shared_ptr<AppDatabase> database = m_library->database();
    runOffThread<std::vector<FuzzyIndex::PreparedClip>>(
        workPool(), this,
        [database, clipIDs]() {
            const QList<ClipDocument> documents =
                database->read([&](Connection &c) { return ClipQuery::semanticDocuments(clipIDs, c); });
            std::vector<FuzzyIndex::PreparedClip> prepared;
            prepared.reserve(documents.size());
            for (const ClipDocument &document : documents) {
                if (database->isClosing())
                    return std::vector<FuzzyIndex::PreparedClip>(); // nobody takes these words any more
                prepared.push_back(FuzzyIndex::prepare(document.id, document.document));
            }
            return prepared;
        },
        [this, read](Result<std::vector<FuzzyIndex::PreparedClip>> result) {
            // A failed read puts nothing in: the entries stay as they were
            // until the next rebuild; the edit itself is saved.
            auto prepared = std::make_shared<std::vector<FuzzyIndex::PreparedClip>>(
                result.hasValue() ? std::move(result).get() : std::vector<FuzzyIndex::PreparedClip>());
            // A window that filters by text reloads at every edit, so its
            // read is often scoring a copy of the index when this lands;
            // changing the index then would copy its whole table here. The
            // read lets go of its copy as soon as it has scored: the entries
            // wait for that a turn of the event loop at a time, and go in
            // all the same past kSharedIndexWaitMs.
            const QDateTime landed = Scheduler::shared().now();
            auto land = std::make_shared<std::function<void()>>();
            *land = [this, read, prepared, landed, again = std::weak_ptr(land)]() {
                if (m_fuzzyIndex.isShared() && landed.msecsTo(Scheduler::shared().now()) < kSharedIndexWaitMs) {
                    if (const std::shared_ptr<std::function<void()>> next = again.lock())
                        QMetaObject::invokeMethod(this, [next]() { (*next)(); }, Qt::QueuedConnection);
                    return;
                }
                applyFuzzyRefresh(read, std::move(*prepared));
            };
            (*land)();
        });
    m_embeddings->refresh(clipIDs);
}

namespace {

// The clips of `prepared` that `read` is still the newest read for.
template <typename Refreshes>
std::vector<FuzzyIndex::PreparedClip> newestOf(const Refreshes &refreshes, quint64 read,
                                               const std::vector<FuzzyIndex::PreparedClip> &prepared)
{
    std::vector<FuzzyIndex::PreparedClip> newest;
    for (const FuzzyIndex::PreparedClip &clip : prepared) {
        if (refreshes.isNewest(read, clip.id()))
            newest.push_back(clip);
    }
    return newest;
}

// A bulk refresh's entries may be the last holders of a hundred thousand
// clips' words: they are let go of on the pool.
void letGoOfPrepared(std::shared_ptr<const std::vector<FuzzyIndex::PreparedClip>> &&prepared)
{
    letGoOn(workPool(), std::move(prepared),
            [](const std::shared_ptr<const std::vector<FuzzyIndex::PreparedClip>> &p) { return !p; });
}

} // namespace

void LibraryStore::applyFuzzyRefresh(quint64 read, std::vector<FuzzyIndex::PreparedClip> prepared)
{
    assertGuiThread();
    // The common case, a write's read landing with no newer read or
    // deletion for any of its clips, is answered once for all of them.
    const bool all = m_fuzzyRefreshes.isNewestForAll(read);
    const bool current = all || m_fuzzyRefreshes.isNewestForAny(read);
    if (qsizetype(prepared.size()) >= kFuzzyRefreshOffThreadFrom && m_library && current) {
        // A bulk edit's clips: interning their words holds the GUI thread
        // for tenths of a second at 100,000 clips.
        applyFuzzyRefreshOffThread(read, std::make_shared<const std::vector<FuzzyIndex::PreparedClip>>(
                                             all ? std::move(prepared) : newestOf(m_fuzzyRefreshes, read, prepared)));
        if (!prepared.empty())
            letGoOn(workPool(), std::move(prepared), [](const auto &) { return false; });
        return;
    }
    // A clip the read did not find (deleted meanwhile) keeps its entries.
    for (FuzzyIndex::PreparedClip &clip : prepared) {
        if (all || m_fuzzyRefreshes.isNewest(read, clip.id()))
            updateFuzzyEntry(std::move(clip));
    }
    endFuzzyRefresh(read, current);
}

void LibraryStore::applyFuzzyRefreshOffThread(quint64 read,
                                              std::shared_ptr<const std::vector<FuzzyIndex::PreparedClip>> prepared)
{
    assertGuiThread();
    const quint64 changes = m_fuzzyIndexChanges;
    runOffThread<std::shared_ptr<FuzzyIndex>>(
        workPool(), this,
        [index = m_fuzzyIndex, prepared]() mutable {
            auto updated = std::make_shared<FuzzyIndex>(std::move(index));
            for (const FuzzyIndex::PreparedClip &clip : *prepared)
                updated->update(clip);
            return updated;
        },
        [this, read, prepared, changes](Result<std::shared_ptr<FuzzyIndex>> result) mutable {
            std::shared_ptr<FuzzyIndex> updated = result.hasValue() ? std::move(result).get() : nullptr;
            if (updated && changes != m_fuzzyIndexChanges && m_library) {
                // Another change of the index came first: the entries go
                // into a copy of the index as it is now. Those of a clip
                // that a newer read, a rebuild or a deletion took over stay
                // out.
                discardOffThread(std::move(*updated));
                std::shared_ptr<const std::vector<FuzzyIndex::PreparedClip>> newest =
                    m_fuzzyRefreshes.isNewestForAll(read)
                        ? prepared
                        : std::make_shared<const std::vector<FuzzyIndex::PreparedClip>>(
                              newestOf(m_fuzzyRefreshes, read, *prepared));
                letGoOfPrepared(std::move(prepared));
                if (!newest->empty()) {
                    applyFuzzyRefreshOffThread(read, std::move(newest));
                    return;
                }
            } else if (updated && m_library) {
                // The background build's result gets them on top too.
                if (m_fuzzyBuild) {
                    for (const FuzzyIndex::PreparedClip &clip : *prepared)
                        m_fuzzyBuild->edits.insert(clip.id(), clip);
                }
                std::swap(m_fuzzyIndex, *updated);
                ++m_fuzzyIndexChanges;
                discardOffThread(std::move(*updated));
            }
            letGoOfPrepared(std::move(prepared));
            // Closed meanwhile, or out of memory: the entries stay as they
            // were until the next rebuild.
            endFuzzyRefresh(read, true);
        });
}

void LibraryStore::endFuzzyRefresh(quint64 read, bool current)
{
    m_fuzzyRefreshes.end(read);
    // Unless every clip has a newer read, a rebuild or a close since.
    if (current)
        emit fuzzyEntriesRefreshed();
    // A bulk edit refreshes clip by clip, and the reads land one by one:
    // the windows reload once, when the last of them has landed (each
    // reload reads a whole list).
    if (m_fuzzyRefreshes.isRunning() || !m_library)
        return;
    if (anyBrowserFiltersByText())
        reloadBrowsers();
}

LibraryStore::FuzzyRefreshes::~FuzzyRefreshes()
{
    m_running = 0;
    prune();
}

quint64 LibraryStore::FuzzyRefreshes::begin(const QSet<QString> &ids)
{
    const quint64 read = ++m_last;
    m_steps.push_back(Step{read, ids, true});
    ++m_running;
    return read;
}

const LibraryStore::FuzzyRefreshes::Step *LibraryStore::FuzzyRefreshes::stepOf(quint64 read) const
{
    const auto it = std::lower_bound(m_steps.cbegin(), m_steps.cend(), read,
                                     [](const Step &step, quint64 number) { return step.number < number; });
    return it != m_steps.cend() && it->number == read ? &*it : nullptr;
}

bool LibraryStore::FuzzyRefreshes::isNewest(quint64 read, const QString &id) const
{
    const Step *own = stepOf(read);
    if (read <= m_forgottenUpTo || !own || !own->running || !own->ids.contains(id))
        return false;
    for (auto it = m_steps.cend(); it != m_steps.cbegin();) {
        --it;
        if (it->number <= read)
            break;
        if (it->ids.contains(id))
            return false;
    }
    return true;
}

bool LibraryStore::FuzzyRefreshes::isNewestForAll(quint64 read) const
{
    const Step *own = stepOf(read);
    return read > m_forgottenUpTo && own && own->running && m_steps.back().number == read;
}

bool LibraryStore::FuzzyRefreshes::isNewestForAny(quint64 read) const
{
    const Step *own = stepOf(read);
    return own && std::any_of(own->ids.cbegin(), own->ids.cend(), [&](const QString &id) { return isNewest(read, id); });
}

void LibraryStore::FuzzyRefreshes::end(quint64 read)
{
    const auto it = std::lower_bound(m_steps.begin(), m_steps.end(), read,
                                     [](const Step &step, quint64 number) { return step.number < number; });
    if (it != m_steps.end() && it->number == read && it->running) {
        it->running = false;
        Q_ASSERT(m_running > 0);
        --m_running;
    }
    prune();
}

void LibraryStore::FuzzyRefreshes::forget(const QSet<QString> &ids)
{
    // Only a read under way could bring the clips back.
    if (m_running > 0 && !ids.isEmpty())
        m_steps.push_back(Step{++m_last, ids, false});
}

void LibraryStore::FuzzyRefreshes::forgetAll()
{
    // The reads under way stay counted until they end; none of them is the
    // newest for anything any more.
    m_forgottenUpTo = m_last;
    prune();
}

void LibraryStore::FuzzyRefreshes::prune()
{
    // A step matters only to reads under way older than it; a whole
    // write's ids are let go of on the pool.
    while (!m_steps.empty() && (!m_steps.front().running || m_running == 0)) {
        replaceOnPool(m_steps.front().ids, QSet<QString>(),
                      [](const QSet<QString> &ids) { return ids.size() < kFuzzyRefreshOffThreadFrom; });
        m_steps.pop_front();
    }
}

void LibraryStore::scheduleFuzzyRebuild()
{
    assertGuiThread();
    m_fuzzyRebuildTask.cancel();
    // The browsers that filter by text reload when the rebuilt index is in
    // place (publishFuzzyIndex), not before: the index in place now does
    // not know the change yet.
    m_fuzzyRebuildTask = Scheduler::shared().after(kFuzzyRebuildDelay, this, [this]() { rebuildFuzzyIndex(); });
}

void LibraryStore::rebuildFuzzyIndex()
{
    assertGuiThread();
    if (!m_library)
        return;
    // Asked before the open's own pass started (an import or an outside
    // change in the first moments): that pass starts now, and is this one.
    if (m_openWork) {
        beginOpenWork();
        return;
    }
    if (m_fuzzyBuild)
        m_fuzzyBuild->cancelled->store(true);
    // This build reads after every write a refresh under way was asked
    // for; its answer may be older than what the build reads.
    m_fuzzyRefreshes.forgetAll();
    const quint64 generation = ++m_fuzzyGeneration;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_fuzzyBuild = FuzzyBuild{generation, cancelled, {}};
    const EmbeddingIndexer::FullPass pass = m_embeddings->beginFullPass();

    // One read of every document feeds both indexes: the fuzzy words and
    // the vector run's plan, each document dropped once both have it. The
    // worker holds the pool, so a close while it reads frees nothing under
    // it; everything else it uses is its own.
    struct Built
    {
        std::shared_ptr<FuzzyIndex> fuzzy;
        std::shared_ptr<EmbeddingIndexer::Plan> plan; // null: the read or the hashing failed
    };
    const std::shared_ptr<AppDatabase> database = m_library->database();
    runOffThread<Built>(
        *m_indexPool, this,
        [database, cancelled, model = pass.model]() -> Built {
            if (cancelled->load())
                return Built{};
            Built built{std::make_shared<FuzzyIndex>(), nullptr};
            // The stored hashes of every clip are freed after the read has
            // given its connection back: a close waits for every read to
            // end, and would wait for this freeing too (tens of ms in a big
            // library).
            std::optional<EmbeddingIndexer::Reconciliation> reconciliation;
            try {
                database->backgroundRead([&](Connection &c) {
                    try {
                        reconciliation.emplace(std::nullopt, model, c);
                    } catch (...) {
                        // Without the stored hashes there is no plan; the
                        // words go on.
                    }
                    ClipQuery::forEachSemanticDocument(std::nullopt, c, [&](ClipDocument &&document) {
                        if (cancelled->load())
                            return false;
                        built.fuzzy->update(document.id, document.document);
                        if (reconciliation) {
                            try {
                                reconciliation->add(document.id, document.document);
                            } catch (...) {
                                // No plan: the vectors stay as they are until
                                // the next pass.
                                reconciliation.reset();
                            }
                        }
                        return true;
                    });
                    if (reconciliation && !cancelled->load())
                        built.plan = reconciliation->take();
                });
            } catch (...) {
                // An empty index finds nothing until the next rebuild; no alert.
                built = Built{std::make_shared<FuzzyIndex>(), nullptr};
            }
            if (cancelled->load())
                return Built{};
            return built;
        },
        [this, generation, pass](Result<Built> result) {
            // The work catches what it can throw; anything else (memory)
            // publishes an empty index rather than leaving browsers waiting.
            Built built = result.hasValue() ? std::move(result).get() : Built{std::make_shared<FuzzyIndex>(), nullptr};
            publishFuzzyIndex(generation, std::move(built.fuzzy));
            m_embeddings->finishFullPass(pass, std::move(built.plan));
        });
}

void LibraryStore::publishFuzzyIndex(quint64 generation, std::shared_ptr<FuzzyIndex> built)
{
    assertGuiThread();
    // A newer build, a close or another library made this one stale.
    if (!m_fuzzyBuild || m_fuzzyBuild->generation != generation || !built)
        return;
    // The build read the documents at some moment after it started; every
    // edit recorded since then is as new as the database or newer. A
    // removal of many clips came before the edits kept beside it.
    built->hide(m_fuzzyBuild->hidden);
    for (auto it = m_fuzzyBuild->edits.cbegin(); it != m_fuzzyBuild->edits.cend(); ++it) {
        if (it.value())
            built->update(*it.value());
        else
            built->remove({it.key()});
    }
    m_fuzzyBuild.reset();
    std::swap(m_fuzzyIndex, *built);
    ++m_fuzzyIndexChanges;
    discardOffThread(std::move(*built));
    m_fuzzyIndexReady = true;
    compactFuzzyIndex();
    emit fuzzyIndexChanged();
    if (anyBrowserFiltersByText())
        reloadBrowsers();
}

void LibraryStore::updateFuzzyEntry(FuzzyIndex::PreparedClip clip)
{
    if (m_fuzzyBuild)
        m_fuzzyBuild->edits.insert(clip.id(), clip);
    m_fuzzyIndex.update(std::move(clip));
    ++m_fuzzyIndexChanges;
}

void LibraryStore::removeFuzzyEntries(const QSet<QString> &ids)
{
    ++m_fuzzyIndexChanges;
    m_fuzzyRefreshes.forget(ids);
    if (ids.size() < kFuzzyRefreshOffThreadFrom) {
        m_fuzzyIndex.remove(ids);
        if (m_fuzzyBuild) {
            for (const QString &id : ids)
                m_fuzzyBuild->edits.insert(id, std::nullopt);
        }
        return;
    }
    // Erasing a whole library's entries holds the GUI thread for a tenth
    // of a second: they are hidden at once, for every search from now on,
    // and dropped on the pool.
    m_fuzzyIndex.hide(ids);
    if (m_fuzzyBuild) {
        uniteShared(m_fuzzyBuild->hidden, ids);
        // An edit recorded before the removal goes with its clip.
        QHash<QString, std::optional<FuzzyIndex::PreparedClip>> &edits = m_fuzzyBuild->edits;
        if (edits.size() <= ids.size()) {
            for (auto it = edits.begin(); it != edits.end(); ++it) {
                if (ids.contains(it.key()))
                    it.value().reset();
            }
        } else {
            for (const QString &id : ids) {
                if (edits.contains(id))
                    edits.insert(id, std::nullopt);
            }
        }
    }
    compactFuzzyIndex();
}

void LibraryStore::compactFuzzyIndex()
{
    assertGuiThread();
    if (m_fuzzyCompacting || !m_fuzzyIndex.hasHidden() || !m_library)
        return;
    m_fuzzyCompacting = true;
    const quint64 changes = m_fuzzyIndexChanges;
    runOffThread<std::shared_ptr<FuzzyIndex>>(
        workPool(), this,
        [index = m_fuzzyIndex]() mutable {
            auto compacted = std::make_shared<FuzzyIndex>(std::move(index));
            compacted->compact();
            return compacted;
        },
        [this, changes](Result<std::shared_ptr<FuzzyIndex>> result) {
            m_fuzzyCompacting = false;
            std::shared_ptr<FuzzyIndex> compacted = result.hasValue() ? std::move(result).get() : nullptr;
            // Out of memory: the entries stay hidden until the next
            // rebuild or close.
            if (!compacted)
                return;
            if (changes == m_fuzzyIndexChanges && m_library) {
                // The same entries for every reader, in a smaller table. A
                // copy updated on the pool meanwhile was made from the old
                // table: counting this as a change has it go into this one.
                std::swap(m_fuzzyIndex, *compacted);
                ++m_fuzzyIndexChanges;
            }
            discardOffThread(std::move(*compacted));
            // Changed meanwhile (hidden again, updated, closed): the index
            // as it is now, if anything is hidden in it.
            compactFuzzyIndex();
        });
}

void LibraryStore::dropFuzzyIndex()
{
    if (m_fuzzyBuild) {
        m_fuzzyBuild->cancelled->store(true);
        m_fuzzyBuild.reset();
    }
    ++m_fuzzyGeneration;
    m_fuzzyRefreshes.forgetAll();
    m_fuzzyIndexReady = false;
    discardOffThread(std::exchange(m_fuzzyIndex, FuzzyIndex()));
    ++m_fuzzyIndexChanges;
}

void LibraryStore::discardOffThread(FuzzyIndex index)
{
    letGoOn(*m_indexPool, std::move(index), [](const FuzzyIndex &i) { return i.isBare(); });
}

void LibraryStore::meaningIndexChanged()
{
    assertGuiThread();
    forEachLiveBrowser([](BrowserClient &browser) {
        const ActiveFilters filters = browser.filters();
        if (filters.predicate && filters.predicate->hasMeaning())
            browser.reload();
    });
}

void LibraryStore::onLibraryChangeNotice(const QString &noticePath)
{
    assertGuiThread();
    if (!m_library)
        return;
    // The notice's path is compared exactly as received; only the open
    // library's own path is resolved.
    if (LibraryChangeNotice::concerns(noticePath, m_library->rootPath()))
        reloadAfterExternalChange();
}

void LibraryStore::reloadAfterExternalChange()
{
    assertGuiThread();
    if (!m_library)
        return;
    // First: the filter pruning below reloads windows before reload() does.
    dropEntryCache();
    AppSettings::load(m_library->rootPath());
    setPrefs(AppSettings::current());
    reloadCatalogAndCounts();
    pruneLivePredicates();
    rebuildFuzzyIndex();
    reload();
    reloadRenderIndex();
    pickUpQueuedClips();
}

void LibraryStore::pruneLivePredicates()
{
    assertGuiThread();
    // Only the tags the filters name are looked up: a catalog of a few
    // hundred thousand tags takes the GUI thread a tenth of a second to
    // copy into sets.
    QSet<qint64> named;
    forEachLiveBrowser([&](BrowserClient &browser) {
        if (const std::optional<FilterNode> &predicate = browser.filters().predicate)
            collectTagIDs(*predicate, named);
    });
    QSet<qint64> fieldIDs;
    for (const Field &field : m_fields) {
        if (field.id)
            fieldIDs.insert(*field.id);
    }
    QSet<qint64> tagIDs;
    QHash<qint64, qint64> fieldIDByTagID;
    for (const qint64 id : std::as_const(named)) {
        const auto tag = m_tagsByID.constFind(id);
        if (tag == m_tagsByID.cend())
            continue;
        tagIDs.insert(id);
        fieldIDByTagID.insert(id, tag->fieldId);
    }
    // One browser at a time: assigning runs its observer, which reloads it
    // before the next one is looked at.
    forEachLiveBrowser([&](BrowserClient &browser) {
        const ActiveFilters filters = browser.filters();
        if (!filters.predicate)
            return;
        std::optional<FilterNode> pruned = filters.predicate->pruned(fieldIDs, tagIDs, fieldIDByTagID);
        if (pruned == filters.predicate)
            return;
        browser.setFilters(ActiveFilters{std::move(pruned)});
    });
}

} // namespace frondel
