// BrowserState: the reload of the list and of the sidebar counts.
//
// A reload scores the text conditions of the filter first, each distinct
// (target, mode, text) once, in memory: fuzzy words and plain containment
// from the store's fuzzy index, meaning from the vector index. The query
// then gets each condition's matches as a set of clip ids, so the text never
// reaches the database. A meaning condition whose query vector is still
// being computed ends the reload before the query, leaving the list as it
// was: the store reloads this window when the vector arrives. So does a
// fuzzy or "includes" condition while the store is still building the
// fuzzy index of a library just opened.
//
// The query vectors are looked up on the GUI thread (they live there, and
// asking starts computing a new one). The scores (meaning, fuzzy and
// "includes"), the query, the entries from the store's entry cache, the
// relevance order, the match scores and the comparisons with what is shown
// run on a reader of the database, and the outcome is published in one step
// on the GUI thread. The scores are taken from copies of the store's fuzzy
// index and of the vector index made when the reload starts: their tables
// are shared, not copied, and a change made meanwhile detaches the store's
// own (the vector index only the chunk it changes); the read lets go of the
// copies as soon as it has scored, so they share as briefly as possible and
// a copy left alone is freed off the GUI thread.
// Every reload raises a generation: an outcome that arrives under another
// one (a newer reload, a close, another library) publishes nothing. Until
// it arrives the window keeps showing the previous list.
// The read starts on the next turn of the event loop, and once for all the
// reloads asked in one turn: opening a library enters the Library shelf and
// then reloads every window, an edit may republish more than once, and each
// read of a big library's list costs a reader for a second. It is a list
// read (AppDatabase::asyncListRead): opening a big library starts bulk reads
// and foreground reads at once, and the list must not queue behind them.
// A window's first list of a library, read with every clip of it for the
// store's entry cache, shows its head first (kListHeadSize).
#include "Browser/BrowserState.h"

#include "Database/AppDatabase.h"
#include "Browser/BrowserStateRules.h"
#include "Browser/SidebarCountsRead.h"
#include "Query/ClipQuery.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Library/Library.h"
#include "Support/OffThread.h"
#include "Support/Timing.h"

#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <algorithm>
#include <numeric>
#include <vector>

namespace frondel {

using namespace browser;

namespace {

// The scores of one text condition, for one reload.
struct TextScores
{
    FilterNode::TextQuery query;
    QHash<QString, double> scores; // clip id -> score; absent: no match
    std::optional<QSet<QString>> ids; // the keys, made when the query asks

    const QSet<QString> &matchedIDs()
    {
        if (!ids) {
            ids.emplace();
            ids->reserve(scores.size());
            for (auto it = scores.cbegin(); it != scores.cend(); ++it)
                ids->insert(it.key());
        }
        return *ids;
    }
};

} // namespace

// What is shown when a reload starts, to compare the outcome with off the
// GUI thread (shared copies: nothing is copied).
struct BrowserState::Shown
{
    EntryList items;
    QHash<QString, QList<qint64>> tags;
    QHash<QString, qint64> ratings;
    QHash<QString, ClipValues> values;
    QHash<QString, double> scores;
};

namespace {

// Puts `fresh` in `current` and tells, unless it equals what is shown:
// `same` answers that, from the read, while `current` is still the
// container the read compared with. The container replaced goes to
// `displaced`.
template <typename Container, typename Signal>
void publishOne(BrowserState *state, Container &current, const Container &compared, bool same, Container &&fresh,
                Container &displaced, Signal changed)
{
    // An equal `fresh` is taken all the same, unannounced: it is shared with
    // its source (the store's cache), so the next reload's comparison finds
    // it shared.
    const bool unchanged = current.isSharedWith(compared) ? same : current == fresh;
    displaced = std::exchange(current, std::move(fresh));
    if (!unchanged)
        emit(state->*changed)();
}

// The most entries, or entries' map rows, let go on the GUI thread itself.
constexpr qsizetype kMostFreedInline = 200;

// A reload's leftovers (the list it replaced, or the fresh one it did not
// need) may be the last holders of a hundred thousand entries with their
// maps: they are let go on the shared pool.
template <typename T>
void letGoOffThread(std::shared_ptr<T> &&doomed)
{
    letGoOn(workPool(), std::move(doomed), [](const std::shared_ptr<T> &p) { return !p; });
}

// A similarity s at or above the threshold t, as a match score: 0.6 at the
// threshold rising to 1 at s = 1; every kept clip scores 1 when t >= 1.
double meaningScore(double similarity, double threshold)
{
    if (threshold >= 1.0)
        return 1.0;
    const double score = BrowserState::kMeaningFloorScore
                         + (1.0 - BrowserState::kMeaningFloorScore) * (similarity - threshold) / (1.0 - threshold);
    return std::clamp(score, 0.0, 1.0);
}

// Whether a text condition must wait before the list can be read; the list
// then stays as it is until the store reloads the window. A word condition
// waits while the fuzzy index of a library just opened is being built (it
// would match nothing yet); a meaning condition while its query vector is
// being computed (asking for it starts computing a new one).
bool waitsForText(LibraryStore &store, const QList<FilterNode::TextQuery> &queries)
{
    const bool needsWords = std::any_of(queries.cbegin(), queries.cend(), [](const FilterNode::TextQuery &query) {
        return query.mode != FilterNode::TextMode::Meaning;
    });
    if (needsWords && !store.isFuzzyIndexReady())
        return true;
    EmbeddingIndexer &embeddings = store.embeddings();
    return std::any_of(queries.cbegin(), queries.cend(), [&](const FilterNode::TextQuery &query) {
        return query.mode == FilterNode::TextMode::Meaning && !embeddings.queryVector(query.text)
               && embeddings.pendingQueries().contains(query.text.trimmed().toLower());
    });
}

// The timing log's lines for a reload asked at `start` that settled now.
void logReload(BrowserState *state, const SidebarSelection &row, double start)
{
    Timing::log(
        [&]() {
            return QStringLiteral("reload data %1 items=%2 layout=%3")
                .arg(rowText(row))
                .arg(state->items().size())
                .arg(rawValue(state->layout()));
        },
        start);
    Timing::logWhenMainIsFree(
        [self = QPointer<BrowserState>(state), rowLabel = rowText(row), layoutNow = state->layout()]() {
            return QStringLiteral("reload rendered %1 layout=%2")
                .arg(rowLabel, rawValue(self ? self->layout() : layoutNow));
        },
        start);
}

} // namespace

// The outcome of one reload's read, ready to publish.
struct BrowserState::ReloadOutcome
{
    LibraryStore::ListingRead read; // its listing's entries moved to `items`
    EntryList items;
    QHash<QString, double> matchScores;
    bool sameItems = false, sameTags = false, sameRatings = false, sameValues = false, sameScores = false;
    // The selection as the read began, when every clip of it is in `items`.
    QSet<QString> selectionListed;
    Shown displaced; // what the publish replaced
};

void BrowserState::reload()
{
    assertGuiThread();
    // A row switch reloads once itself when its sort and filters are in.
    if (m_isSwitchingRows)
        return;
    const quint64 generation = beginReload();
    // Settles this reload when the function returns without a read.
    const auto settleNow = [this, generation]() { settleReload(generation); };
    if (!m_store.hasLibrary()) {
        settleNow();
        setItems({});
        // A closed library's maps of every clip go on the pool, like its list.
        const auto small = [](const auto &map) { return map.size() <= kMostFreedInline; };
        if (!m_tagIDsByItem.isEmpty()) {
            replaceOnPool(m_tagIDsByItem, {}, small);
            emit tagIDsByItemChanged();
        }
        if (!m_ratingByItem.isEmpty()) {
            replaceOnPool(m_ratingByItem, {}, small);
            emit ratingByItemChanged();
        }
        if (!m_valuesByItem.isEmpty()) {
            replaceOnPool(m_valuesByItem, {}, small);
            emit valuesByItemChanged();
        }
        if (m_isPageWindow)
            closePage();
        return;
    }
    if (m_isPageWindow) {
        settleNow();
        reloadPageEntry();
        return;
    }

    // What settles without a read is settled now, so isSearching() and
    // isReloading() tell at once; the read itself waits for the next turn.
    const double start = Timing::now();
    const auto settleSearching = [this, generation, start]() {
        settleReload(generation);
        setIsSearching(true);
        logReload(this, m_sidebarSelection, start);
    };
    const QList<FilterNode::TextQuery> queries =
        m_filters.predicate ? m_filters.predicate->textQueries() : QList<FilterNode::TextQuery>();
    if (waitsForText(m_store, queries)) {
        settleSearching();
        return;
    }

    // Opening a library, or one edit, asks several times in one call: the
    // newest ask of the turn reads, once.
    if (m_listReadQueued)
        return;
    m_listReadQueued = true;
    m_listReadAskedAt = start;
    QMetaObject::invokeMethod(this, [this]() { startListRead(); }, Qt::QueuedConnection);
}

void BrowserState::startListRead()
{
    m_listReadQueued = false;
    // Settled meanwhile (a newer reload() settled without a read), or
    // nothing to read from any more.
    if (!isReloading() || !m_store.hasLibrary() || m_isPageWindow)
        return;
    const quint64 generation = m_reloadGeneration;
    const auto settleNow = [this, generation]() { settleReload(generation); };
    const SidebarSelection row = m_sidebarSelection;
    const ClipSortOrder order = m_sortOrder;
    const ActiveFilters filters = m_filters;
    const double start = m_listReadAskedAt;
    const auto writeTiming = [this, row, start]() { logReload(this, row, start); };

    // --- Text scores ---
    // Query vectors here; every score in the read, from `meaning` and
    // `words`.
    std::vector<TextScores> table;
    std::vector<std::pair<std::size_t, std::vector<float>>> meaningVectors; // row of `table`, query vector
    QList<FilterNode::TextQuery> wordQueries;
    EmbeddingIndexer &embeddings = m_store.embeddings();
    const double threshold = embeddings.embedder().threshold();
    const auto find = [&table](const FilterNode::TextQuery &query) {
        return std::find_if(table.begin(), table.end(), [&](const TextScores &t) { return t.query == query; });
    };
    const QList<FilterNode::TextQuery> queries =
        filters.predicate ? filters.predicate->textQueries() : QList<FilterNode::TextQuery>();
    // Asked again: a turn has passed since reload() asked.
    if (waitsForText(m_store, queries)) {
        settleNow();
        setIsSearching(true);
        writeTiming();
        return;
    }
    for (const FilterNode::TextQuery &query : queries) {
        if (query.mode != FilterNode::TextMode::Meaning) {
            if (!wordQueries.contains(query))
                wordQueries.append(query);
            continue;
        }
        if (find(query) != table.end())
            continue;
        std::optional<std::vector<float>> vector = embeddings.queryVector(query.text);
        if (vector) {
            meaningVectors.emplace_back(table.size(), std::move(*vector));
            table.push_back({query, {}, std::nullopt});
        }
        // Otherwise no vector will come (waitsForText() found none on its
        // way: the embedder is unavailable or gave none): the condition
        // places no restriction.
    }

    // --- The query, off the GUI thread ---
    // The scores go to the read whole; nothing on the GUI thread uses them
    // after this.
    struct Scoring
    {
        std::vector<TextScores> table;
        std::vector<std::pair<std::size_t, std::vector<float>>> meaningVectors;
        double threshold = 0;
        std::optional<EmbeddingIndex> meaning; // dropped by the read once it scored
        QList<FilterNode::TextQuery> wordQueries;
        std::optional<FuzzyIndex> words; // dropped by the read once it scored
    };
    auto scored = std::make_shared<Scoring>();
    scored->table = std::move(table);
    scored->meaningVectors = std::move(meaningVectors);
    scored->threshold = threshold;
    if (!scored->meaningVectors.empty())
        scored->meaning.emplace(embeddings.index());
    scored->wordQueries = std::move(wordQueries);
    if (!scored->wordQueries.isEmpty())
        scored->words.emplace(m_store.fuzzyIndex());
    ++m_listReadsStarted;
    LibraryStore::ListingSource source = m_store.listingSource();
    if (source.fillCarrier && queries.isEmpty() && !m_listRead && m_items.isEmpty()) {
        // The first list of a library: its head is shown ahead of the rest.
        QPointer<BrowserState> self(this);
        source.head = LibraryStore::ListingHead{
            kListHeadSize, [self, generation, start](ClipQuery::Listing head) {
                head.entries.indexRows();
                auto held = std::make_shared<ClipQuery::Listing>(std::move(head));
                postToGuiThread([self, generation, start, held]() mutable {
                    if (self)
                        self->publishHead(generation, std::move(*held), start);
                    letGoOffThread(std::move(held));
                });
            }};
    }
    auto shown = std::make_shared<const Shown>(
        Shown{m_items, m_tagIDsByItem, m_ratingByItem, m_valuesByItem, m_matchScoreByItem});
    const bool scoresMatter = !queries.isEmpty();
    // A share of the selection, looked up in the new list off the GUI thread.
    const QSet<QString> selected = m_selectedItemIDs;
    source.database->asyncListRead<std::shared_ptr<ReloadOutcome>>(
        this,
        [source, scored, shown, row, order, filters, scoresMatter, selected](Connection &c) {
            std::vector<TextScores> &scores = scored->table;
            if (scored->meaning) {
                for (const auto &[row, vector] : scored->meaningVectors) {
                    TextScores &each = scores[row];
                    each.scores = scored->meaning->matches(vector, each.query.target, scored->threshold);
                    for (auto it = each.scores.begin(); it != each.scores.end(); ++it)
                        it.value() = meaningScore(it.value(), scored->threshold);
                }
                scored->meaning.reset();
            }
            if (scored->words) {
                const FuzzyIndex &words = *scored->words;
                for (const FilterNode::TextQuery &query : std::as_const(scored->wordQueries)) {
                    if (query.mode == FilterNode::TextMode::Fuzzy) {
                        scores.push_back({query, words.matches(query.text, query.target, kFuzzyThreshold),
                                          std::nullopt});
                        continue;
                    }
                    // Every clip that contains the text scores 1; the set
                    // found is the query's ids as it is.
                    QSet<QString> found = words.containing(query.text, query.target);
                    QHash<QString, double> contained;
                    contained.reserve(found.size());
                    for (const QString &id : std::as_const(found))
                        contained.insert(id, 1.0);
                    scores.push_back({query, std::move(contained), std::move(found)});
                }
                scored->words.reset();
            }
            const auto findScored = [&scores](const FilterNode::TextQuery &query) {
                return std::find_if(scores.begin(), scores.end(),
                                    [&](const TextScores &t) { return t.query == query; });
            };
            const ClipQuery::TextScorer answer =
                [&](const FilterNode::TextTarget &target, FilterNode::TextMode mode,
                    const QString &text) -> std::optional<QSet<QString>> {
                const auto found = findScored(FilterNode::TextQuery{target, mode, text});
                if (found == scores.end())
                    return std::nullopt;
                return found->matchedIDs();
            };
            auto outcome = std::make_shared<ReloadOutcome>();
            outcome->read = LibraryStore::readListing(source, row, order, filters, answer, c);
            ClipQuery::Listing &listing = outcome->read.listing;

            // --- Relevance order and match scores ---
            // One condition's scores are the best scores as they are.
            QHash<QString, double> combined;
            if (scores.size() == 1) {
                combined = scores.front().scores;
            } else {
                qsizetype matched = 0;
                for (const TextScores &each : scores)
                    matched += each.scores.size();
                combined.reserve(matched);
                for (const TextScores &each : scores) {
                    for (auto it = each.scores.cbegin(); it != each.scores.cend(); ++it) {
                        double &best = combined[it.key()];
                        best = std::max(best, it.value());
                    }
                }
            }
            EntryList entries = std::move(listing.entries);
            if (isRelevance(order) && !combined.isEmpty()) {
                std::vector<double> byPosition(entries.size());
                for (qsizetype i = 0; i < entries.size(); ++i)
                    byPosition[i] = combined.value(entries[i].id(), 0.0);
                std::vector<qsizetype> positions(entries.size());
                std::iota(positions.begin(), positions.end(), 0);
                // Stable: equal scores keep the query's order.
                std::stable_sort(positions.begin(), positions.end(),
                                 [&](qsizetype a, qsizetype b) { return byPosition[a] > byPosition[b]; });
                QList<EntryList::Handle> ordered;
                ordered.reserve(entries.size());
                for (const qsizetype position : positions)
                    ordered.append(entries.handle(position));
                entries = EntryList::ofHandles(std::move(ordered));
            }
            if (scoresMatter) {
                outcome->matchScores.reserve(std::min(entries.size(), combined.size()));
                for (const LibraryEntry &entry : std::as_const(entries)) {
                    const auto score = combined.constFind(entry.id());
                    if (score != combined.cend())
                        outcome->matchScores.insert(entry.id(), *score);
                }
            }
            outcome->items = std::move(entries);

            // The comparisons a publish makes, made here: on a large
            // library each walks every clip.
            outcome->sameItems = shown->items == outcome->items;
            // The window's models and the selection's carry find rows by
            // id: the index is made here, not on the GUI thread, equal list
            // or not (an equal list takes the shown one's place all the
            // same, and a change of tags or values carries the selection).
            outcome->items.indexRows();
            const EntryList &listed = outcome->items;
            if (!selected.isEmpty()
                && std::all_of(selected.cbegin(), selected.cend(),
                               [&listed](const QString &id) { return listed.rowOf(id).has_value(); }))
                outcome->selectionListed = selected;
            outcome->sameTags = shown->tags == listing.tagsByClip;
            outcome->sameRatings = shown->ratings == listing.ratingByClip;
            outcome->sameValues = shown->values == listing.valuesByClip;
            outcome->sameScores = shown->scores == outcome->matchScores;
            return outcome;
        },
        [this, generation, shown, writeTiming](Result<std::shared_ptr<ReloadOutcome>> result) mutable {
            std::shared_ptr<ReloadOutcome> outcome = result.hasValue() ? std::move(result).get() : nullptr;
            // Whatever this keeps is shared with the window by now.
            const auto letGo = qScopeGuard([&]() {
                letGoOffThread(std::move(outcome));
                letGoOffThread(std::move(shown));
            });
            if (!outcome) {
                if (generation != m_reloadGeneration)
                    return;
                settleReload(generation);
                setIsSearching(false);
                m_store.setPresentedError(
                    AppError::make(QStringLiteral("Couldn't Load Library Items"), describe(result.error())));
                setItems({});
                // The selection goes with the list: nothing selected may
                // stay out of sight, where commands would still act on it.
                clearSelection();
                writeTiming();
                return;
            }
            // The cache keeps what the read re-read, even when a newer
            // reload makes the list itself stale.
            if (m_store.hasLibrary())
                m_store.settleListing(outcome->read);
            if (generation != m_reloadGeneration)
                return;
            settleReload(generation);
            publish(*outcome, *shown);
            writeTiming();
        });
    // The read may be done already: then this is the last hold on the
    // scores (and on a snapshot whose read failed before letting it go).
    letGoOffThread(std::move(scored));
}

quint64 BrowserState::beginReload()
{
    const bool was = isReloading();
    const quint64 generation = ++m_reloadGeneration;
    if (!was)
        emit isReloadingChanged();
    return generation;
}

void BrowserState::settleReload(quint64 generation)
{
    const bool was = isReloading();
    m_reloadSettled = generation;
    if (was != isReloading()) {
        const bool firstList = !m_listRead && !isReloading() && m_store.hasLibrary();
        m_listRead = m_listRead || !isReloading();
        if (firstList)
            m_store.noteFirstListRead();
        emit isReloadingChanged();
    }
}

void BrowserState::publish(ReloadOutcome &outcome, const Shown &shown)
{
    ClipQuery::Listing &listing = outcome.read.listing;
    Shown &displaced = outcome.displaced;
    const bool listedIDsCurrent = m_listedIDsOf.isSharedWith(m_items);
    m_selectionCoversList = false; // known again once the selection is carried
    publishOne(this, m_items, shown.items, outcome.sameItems, std::move(outcome.items), displaced.items,
               &BrowserState::itemsChanged);
    if (outcome.sameItems && listedIDsCurrent)
        keepListedIDs(); // the same clips: their set (made or on its way) stands
    else
        startListedIDs();
    publishOne(this, m_tagIDsByItem, shown.tags, outcome.sameTags, std::move(listing.tagsByClip), displaced.tags,
               &BrowserState::tagIDsByItemChanged);
    publishOne(this, m_ratingByItem, shown.ratings, outcome.sameRatings, std::move(listing.ratingByClip),
               displaced.ratings, &BrowserState::ratingByItemChanged);
    publishOne(this, m_valuesByItem, shown.values, outcome.sameValues, std::move(listing.valuesByClip),
               displaced.values, &BrowserState::valuesByItemChanged);
    publishOne(this, m_matchScoreByItem, shown.scores, outcome.sameScores, std::move(outcome.matchScores),
               displaced.scores, &BrowserState::matchScoreByItemChanged);
    setIsSearching(false);

    if (m_page)
        reloadPageEntry();
    carrySelectionAcrossReload(outcome.selectionListed);
}

void BrowserState::publishHead(quint64 generation, ClipQuery::Listing &&head, double askedAt)
{
    if (generation != m_reloadGeneration || !isReloading() || m_listRead || !m_items.isEmpty())
        return;
    setItems(std::move(head.entries));
    const auto take = [this](auto &current, auto &&fresh, auto changed) {
        if (current == fresh)
            return;
        current = std::move(fresh);
        emit(this->*changed)();
    };
    take(m_tagIDsByItem, std::move(head.tagsByClip), &BrowserState::tagIDsByItemChanged);
    take(m_ratingByItem, std::move(head.ratingByClip), &BrowserState::ratingByItemChanged);
    take(m_valuesByItem, std::move(head.valuesByClip), &BrowserState::valuesByItemChanged);
    Timing::logWhenMainIsFree(
        [rowLabel = rowText(m_sidebarSelection), layoutNow = layout()]() {
            return QStringLiteral("reload head rendered %1 layout=%2").arg(rowLabel, rawValue(layoutNow));
        },
        askedAt);
}

void BrowserState::reloadCounts()
{
    assertGuiThread();
    const quint64 generation = ++m_countsGeneration;
    if (m_isPageWindow || !m_store.hasLibrary()) {
        m_countsSettled = generation;
        setSidebarCounts(SidebarCounts{});
        return;
    }
    // Windows asking in the same turn share one read: the numbers are the
    // same for every window of a library. At open it runs beside the first
    // page, on a reader of its own, ahead of the bulk work.
    const auto done = [this, generation, start = Timing::now()](Result<SidebarCounts> result) {
        if (generation != m_countsGeneration)
            return;
        m_countsSettled = generation;
        m_store.noteCountsRead();
        if (result.hasValue()) {
            setSidebarCounts(std::move(result).get());
            Timing::logWhenMainIsFree([]() { return QStringLiteral("counts rendered"); }, start);
            return;
        }
        m_store.setPresentedError(AppError::make(QStringLiteral("Couldn't Load Sidebar"), describe(result.error())));
    };
    SidebarCountsRead::request(m_store.library()->database(), this, done);
}

void BrowserState::setItems(EntryList items)
{
    if (m_items == items)
        return;
    // The list replaced may hold the last share of a whole library's
    // entries (a close empties the list after the store let go of its
    // cache): it is let go on the pool.
    replaceOnPool(m_items, std::move(items), [](const EntryList &old) { return old.size() <= kMostFreedInline; });
    m_selectionCoversList = false;
    startListedIDs();
    emit itemsChanged();
}

void BrowserState::beginSearching()
{
    assertGuiThread();
    setIsSearching(true);
}

void BrowserState::setIsSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    emit isSearchingChanged();
}

void BrowserState::setSidebarCounts(const SidebarCounts &counts)
{
    if (m_sidebarCounts == counts)
        return;
    m_sidebarCounts = counts;
    emit sidebarCountsChanged();
}

void BrowserState::setMatchScores(QHash<QString, double> scores)
{
    if (m_matchScoreByItem == scores)
        return;
    m_matchScoreByItem = std::move(scores);
    emit matchScoreByItemChanged();
}

} // namespace frondel
