// LibraryStore: the clip entry cache behind every browser's listing.
//
// The cache is filled once per library, each clip read once: by the first
// listing that needs it when its row is half the library or more (opening a
// library lists the Library shelf at once, and reading every entry twice
// side by side cost a second at 100,000 clips), which reads its own clips
// first and leaves the others to a read after it, else by one read of every
// clip on a thread of its own as bulk work in the background. The store's
// writes then mark the clips they changed (reloadClips), and a listing
// re-reads those inside its own read before it reads the row's ids. A plain
// reload(), a close or an external change drops it whole; listings then read
// everything, as without a cache, until the next fill is in place. Nothing
// here publishes: the browsers do, from what listClips() returns.
#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Query/ClipQuery.h"
#include "Query/SqlFragment.h"
#include "Database/Statement.h"
#include "Library/Library.h"
#include "Support/OffThread.h"

#include <QThreadPool>
#include <QTimer>

namespace frondel {

namespace {

// One read of the whole library for the cache.
struct EntryFill
{
    std::optional<qint64> ratingField;
    ClipEntryCache::Contents all;
};

// The row's first clips, read on their own (the row's statement keeps only
// its first rows, without ordering or holding the rest) and handed to the
// listing's caller before the rest of its read.
void deliverHead(const LibraryStore::ListingSource &source, const SidebarSelection &selection,
                 const ClipSortOrder &order, const ActiveFilters &filters, const ClipQuery::TextScorer &text,
                 Connection &c)
{
    if (!source.head || source.head->size <= 0)
        return;
    SqlFragment statement = ClipQuery::listingStatement(selection, order, filters, text);
    statement.append(QStringLiteral("\nLIMIT ")).bind(qint64(source.head->size));
    QStringList first;
    Statement rows = statement.prepare(c);
    while (rows.step())
        first.append(rows.text(0));
    if (first.isEmpty())
        return;
    const ClipEntryCache::Contents contents =
        ClipEntryCache::contentsOf(ClipQuery::clipData(QSet<QString>(first.cbegin(), first.cend()), c));
    source.head->deliver(ClipEntryCache::listingOf(contents, first));
}

} // namespace

// Held by a carrying listing's source and read: when the last copy goes
// without settling (a failed read, a window gone), the store's weak_ptr
// expires and the next listing or fill starts another.
struct LibraryStore::FillCarrier
{
    quint64 generation = 0;
};

ClipQuery::Listing LibraryStore::listClips(const SidebarSelection &selection, const ClipSortOrder &order,
                                           const ActiveFilters &filters, const ClipQuery::TextScorer &text)
{
    assertGuiThread();
    const ListingSource source = listingSource();
    ListingRead read = source.database->read(
        [&](Connection &c) { return readListing(source, selection, order, filters, text, c); });
    settleListing(read);
    return std::move(read.listing);
}

LibraryStore::ListingSource LibraryStore::listingSource()
{
    assertGuiThread();
    Q_ASSERT(m_library);
    ListingSource source;
    source.database = m_library->database();
    if (!m_cachesEntries)
        return source;
    if (!m_entryCache.isReady()) {
        if (!isFillUnderWay()) {
            auto carrier = std::make_shared<FillCarrier>(FillCarrier{m_entryCache.generation()});
            m_entryCacheFill = carrier->generation;
            m_fillIsCarried = true;
            m_fillCarrier = carrier;
            source.fillCarrier = std::move(carrier);
        }
        return source;
    }
    source.cached = true;
    source.cache = m_entryCache.snapshot();
    return source;
}

LibraryStore::ListingRead LibraryStore::readListing(const ListingSource &source, const SidebarSelection &selection,
                                                    const ClipSortOrder &order, const ActiveFilters &filters,
                                                    const ClipQuery::TextScorer &text, Connection &c)
{
    ListingRead read;
    if (source.fillCarrier) {
        read.fillCarrier = source.fillCarrier;
        // As a fill reads them: the ratings with the property they follow,
        // in the same read.
        const std::optional<qint64> ratingField = ClipQuery::primaryScaleFieldId(c);
        // The first clips a window shows come before anything else.
        deliverHead(source, selection, order, filters, text, c);
        const qint64 rowClips = ClipQuery::rowCount(selection, filters, text, c);
        const qint64 clips = c.scalarInt(QStringLiteral("SELECT count(*) FROM mediaItem")).value_or(0);
        if (rowClips * 2 < clips) {
            // A small row: reading every clip for it would slow it down.
            read.listing = ClipQuery::loadEntries(selection, order, filters, text, c);
            return read;
        }
        // Read on more connections than the listing's own: this is the
        // wait between an open's first page and its whole list. The row's
        // own clips come first, with the maps of every clip; settling the
        // read then reads the other clips for the cache. Clips written
        // meanwhile are marked, so a snapshot newer than the listing's is
        // re-read where it matters.
        ClipQuery::Listing row = ClipQuery::loadEntriesBeside(
            [&](Connection &own) {
                QStringList ids = ClipQuery::listingIds(selection, order, filters, text, own);
                return ids;
            },
            c, source.database->readsBeside());
        // What the maps were built from, copied on other threads, is freed.
        AppDatabase::trimHeapSoon();
        read.listing = row;
        read.carried = CarriedFill{source.fillCarrier->generation, ratingField, std::move(row)};
        return read;
    }
    if (!source.cached) {
        read.listing = ClipQuery::loadEntries(selection, order, filters, text, c);
        return read;
    }
    read.taken = ClipEntryCache::Snapshot{source.cache.ready, source.cache.generation, source.cache.marks,
                                          source.cache.ratingField, {}, {}};
    // The ratings follow the primary scale property, which a change of
    // properties can move: the cached ratings are then all wrong.
    if (ClipQuery::primaryScaleFieldId(c) != source.cache.ratingField) {
        read.ratingFieldMoved = true;
        read.listing = ClipQuery::loadEntries(selection, order, filters, text, c);
        return read;
    }
    const QSet<QString> &stale = source.cache.stale;
    if (stale.isEmpty()) {
        read.listing =
            ClipEntryCache::listingOf(source.cache.contents, ClipQuery::listingIds(selection, order, filters, text, c));
        return read;
    }
    // The stale clips are re-read before the ids, in the same read, so the
    // listing never pairs a row's ids with entries older than them.
    ClipEntryCache::Contents contents = source.cache.contents;
    ClipEntryCache::refreshContents(contents, stale, ClipQuery::clipData(stale, c));
    read.listing = ClipEntryCache::listingOf(contents, ClipQuery::listingIds(selection, order, filters, text, c));
    read.taken.stale = stale;
    read.refreshed = std::move(contents);
    return read;
}

void LibraryStore::settleListing(ListingRead &read)
{
    assertGuiThread();
    if (read.fillCarrier) {
        const std::shared_ptr<FillCarrier> carrier = std::move(read.fillCarrier);
        const bool isCurrent = m_fillIsCarried && m_fillCarrier.lock() == carrier;
        if (isCurrent) {
            m_entryCacheFill.reset();
            m_fillIsCarried = false;
            m_fillCarrier.reset();
        }
        if (!read.carried) {
            if (isCurrent)
                fillSoon();
            return;
        }
        // Kept only under the generation it was read for: a drop since
        // (an unnamed write, an external change) makes it stale. Marks made
        // since stay, as for any fill.
        auto carried = std::make_shared<CarriedFill>(std::move(*read.carried));
        read.carried.reset();
        if (carried->generation == m_entryCache.generation() && !isFillUnderWay()) {
            startFill(std::move(carried));
            return;
        }
        m_entryCachePool->start([carried]() mutable { carried.reset(); });
        return;
    }
    if (read.ratingFieldMoved) {
        if (m_entryCache.isReady() && m_entryCache.generation() == read.taken.generation) {
            dropEntryCache();
            fillSoon();
        }
        return;
    }
    if (!read.refreshed)
        return;
    auto replaced = std::make_shared<ClipEntryCache::Contents>();
    if (!m_entryCache.adopt(read.taken, std::move(*read.refreshed), *replaced))
        return;
    read.refreshed.reset();
    // The old tables are freed where a hundred thousand entries' freeing
    // stalls nobody (when nothing else shares them by then).
    m_entryCachePool->start([replaced]() mutable { replaced.reset(); });
}

void LibraryStore::fillSoon()
{
    // On the next turn, not inside the operation that listed: opening a
    // library writes once more after its first listing (the tagging queue
    // resumes interrupted jobs) without naming the clips.
    QTimer::singleShot(0, this, [this]() { fillEntryCache(); });
}

void LibraryStore::fillEntryCache()
{
    assertGuiThread();
    if (!m_library || !m_cachesEntries || m_entryCache.isReady())
        return;
    if (isFillUnderWay())
        return;
    startFill(nullptr);
}

void LibraryStore::startFill(std::shared_ptr<CarriedFill> listed)
{
    const quint64 generation = m_entryCache.generation();
    m_entryCacheFill = generation;
    m_fillIsCarried = false;
    m_fillCarrier.reset();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_entryCacheFillCancelled = cancelled;

    // The worker holds the pool, so a close while it reads frees nothing
    // under it.
    const std::shared_ptr<AppDatabase> database = m_library->database();
    runOffThread<std::shared_ptr<EntryFill>>(
        *m_entryCachePool, this,
        [database, cancelled, listed = std::move(listed)]() mutable -> std::shared_ptr<EntryFill> {
            if (cancelled->load())
                return nullptr;
            auto fill = std::make_shared<EntryFill>();
            if (listed) {
                // A listing's read has the row's clips and every clip's
                // maps: the other clips complete it.
                const EntryList others = database->backgroundRead(
                    [&](Connection &c) { return ClipQuery::entriesExcept(listed->listed.entries, c); });
                if (cancelled->load())
                    return nullptr;
                fill->ratingField = listed->ratingField;
                fill->all = ClipEntryCache::contentsOf(std::exchange(listed->listed, {}), others);
                return fill;
            }
            ClipQuery::Listing all = database->backgroundRead([&](Connection &c) {
                fill->ratingField = ClipQuery::primaryScaleFieldId(c);
                return ClipQuery::clipData(std::nullopt, c);
            });
            if (cancelled->load())
                return nullptr;
            fill->all = ClipEntryCache::contentsOf(std::move(all));
            return fill;
        },
        [this, generation](Result<std::shared_ptr<EntryFill>> result) {
            if (m_entryCacheFill == generation)
                m_entryCacheFill.reset();
            // A failed read leaves the cache empty: listings go on reading
            // everything, and the next one tries again.
            if (!result.hasValue())
                return;
            std::shared_ptr<EntryFill> fill = std::move(result).get();
            if (!fill)
                return;
            if (m_entryCache.fill(generation, std::move(fill->all), fill->ratingField)) {
                emit entryCacheChanged();
                return;
            }
            // Dropped meanwhile: freed where it stalls nobody.
            m_entryCachePool->start([fill]() mutable { fill.reset(); });
        });
}

bool LibraryStore::isFillUnderWay()
{
    if (m_entryCacheFill != m_entryCache.generation())
        return false;
    if (m_fillIsCarried && m_fillCarrier.expired()) {
        // The carrying listing failed, or its window went, before it settled.
        m_entryCacheFill.reset();
        m_fillIsCarried = false;
        return false;
    }
    return true;
}

void LibraryStore::dropEntryCache()
{
    if (m_entryCacheFillCancelled) {
        m_entryCacheFillCancelled->store(true);
        m_entryCacheFillCancelled.reset();
    }
    m_entryCacheFill.reset();
    m_fillIsCarried = false;
    m_fillCarrier.reset();
    if (!m_entryCache.isReady() && m_entryCache.clipCount() == 0) {
        m_entryCache.drop();
        return;
    }
    auto doomed = std::make_shared<ClipEntryCache::Contents>(m_entryCache.drop());
    m_entryCachePool->start([doomed]() mutable { doomed.reset(); });
}

} // namespace frondel
