// The rest of a listing: clip records with their highlights, and the three
// library-wide maps (tags, ratings, values) a browser keeps beside them.
//
// A reload of 100,000 clips reads every row of mediaItem, highlight,
// mediaFieldOption and mediaFieldValue, so the per-row work here is what a
// reload costs beyond SQLite itself, and most of it is memory: the code
// below shares the listing's id strings with the records and highlights,
// keys the maps by the id pool's strings (which the search indexes share),
// finds rows by the id bytes SQLite hands out, decodes each record straight
// into the shared element the list hands out, and builds each clip's map
// entry once, at its final size.
#include "Query/ClipQuery.h"
#include "Query/ClipRowRuns.h"

#include "Database/Connection.h"
#include "Database/IdPool.h"
#include "Database/Statement.h"
#include "Query/RecordBatchReader.h"
#include "Query/SqlFragment.h"

#include <QByteArrayView>
#include <QScopeGuard>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sqlite3.h>

namespace frondel {

namespace {

// clipEntries() reads by scanning when the ids cover at least one clip in
// kScanRatio (and are more than one statement binds at once): looking up
// tens of thousands of ids one by one costs SQLite many times a plain scan.
constexpr qint64 kScanRatio = 8;

// The positions of clip ids in a list, found by the ids' UTF-8 bytes as
// SQLite returns them, so a row is matched without making a string for it.
// An id given more than once has its first position in the table and the
// others chained behind it.
//
// A listing looks up every clip of a library here, in the order of the
// table rather than of the list, so nearly every lookup misses the caches:
// a slot holds what a lookup needs (part of the hash, where the id's bytes
// are) to make that one miss for the slot and one for the bytes.
class ClipIdIndex
{
public:
    explicit ClipIdIndex(const QStringList &ids) : m_ids(ids)
    {
        const qsizetype count = ids.size();
        m_next.assign(size_t(count), -1);
        std::vector<qsizetype> last(size_t(count), -1);

        // Every id's UTF-8 in one buffer, reserved up front so that it never
        // moves while it is written.
        qsizetype room = 0;
        QStringEncoder encoder(QStringEncoder::Utf8);
        for (const QString &id : ids)
            room += encoder.requiredSpace(id.size());
        m_bytes.resize(room);
        char *out = m_bytes.data();

        size_t capacity = 16;
        while (capacity < size_t(count) * 2)
            capacity *= 2;
        m_slots.assign(capacity, Slot{});

        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype offset = out - m_bytes.constData();
            out = encoder.appendToBuffer(out, ids[i]);
            const QByteArrayView key(m_bytes.constData() + offset, out - m_bytes.constData() - offset);
            const size_t hash = qHash(key);
            size_t at = hash & (capacity - 1);
            while (m_slots[at].position >= 0 && !matches(m_slots[at], hash, key))
                at = (at + 1) & (capacity - 1);
            Slot &slot = m_slots[at];
            if (slot.position < 0) {
                slot = Slot{i, offset, key.size(), tagOf(hash)};
                ++m_distinct;
            } else {
                const qsizetype head = slot.position;
                m_next[size_t(last[size_t(head)] < 0 ? head : last[size_t(head)])] = i;
                last[size_t(head)] = i;
            }
        }
    }

    // The first position of the id, or -1.
    qsizetype find(QByteArrayView utf8) const
    {
        const size_t hash = qHash(utf8);
        size_t at = hash & (m_slots.size() - 1);
        while (m_slots[at].position >= 0) {
            if (matches(m_slots[at], hash, utf8))
                return m_slots[at].position;
            at = (at + 1) & (m_slots.size() - 1);
        }
        return -1;
    }
    // The next position of the same id after `position`, or -1.
    qsizetype next(qsizetype position) const { return m_next[size_t(position)]; }
    const QString &id(qsizetype position) const { return m_ids[position]; }
    qsizetype count() const { return m_ids.size(); }
    qsizetype distinctCount() const { return m_distinct; }

    // The distinct ids, sorted, as bound values.
    QVariantList sortedDistinct() const
    {
        QStringList sorted;
        sorted.reserve(m_distinct);
        for (const Slot &slot : m_slots) {
            if (slot.position >= 0)
                sorted.append(m_ids[slot.position]);
        }
        std::sort(sorted.begin(), sorted.end());
        QVariantList values;
        values.reserve(sorted.size());
        for (const QString &id : sorted)
            values.append(QVariant(id));
        return values;
    }

private:
    struct Slot
    {
        qsizetype position = -1; // -1: empty
        qsizetype offset = 0;    // of the id's bytes in m_bytes
        qsizetype size = 0;
        quint32 tag = 0; // the hash's high bits
    };

    static quint32 tagOf(size_t hash) { return quint32(quint64(hash) >> 32) | 1u; }
    bool matches(const Slot &slot, size_t hash, QByteArrayView key) const
    {
        return slot.tag == tagOf(hash) && slot.size == key.size()
            && std::memcmp(m_bytes.constData() + slot.offset, key.data(), size_t(key.size())) == 0;
    }

    const QStringList &m_ids; // borrowed from the caller
    QByteArray m_bytes;
    std::vector<qsizetype> m_next; // position -> next position of the same id
    std::vector<Slot> m_slots;     // open addressing, linear probing
    qsizetype m_distinct = 0;
};

// A map statement's rows are copied out of SQLite (ClipRowRuns) so that the
// map can be built on another thread while this one goes on with the
// listing's other statements (building the maps' hundreds of thousands of
// strings, lists and nodes does not need the connection). A clip whose rows
// come in several runs gets its map entry from the first and the others
// added to it.

// Calls fn(the clip's shared id, first row, end of rows) for each run of
// `copied` that kept rows. A map of a whole library takes longer to build
// than its rows took to read, so the build stops, as the read's statements
// would, when the pool asks the read on `db` to stop.
template <typename Row, typename Fn>
void forEachClipRun(const ClipRowRuns<Row> &copied, const Connection &db, Fn &&fn)
{
    constexpr std::size_t kRunsBetweenStopChecks = 4096;
    std::size_t runs = 0;
    copied.forEachRun([&](std::string_view id, const Row *begin, const Row *end) {
        if (++runs % kRunsBetweenStopChecks == 0)
            db.throwIfStopped();
        fn(IdPool::shared(QByteArrayView(id.data(), qsizetype(id.size()))), begin, end);
    });
}

// Steps through a statement whose first column is a clip id; `copy(row,
// runs)` appends what it needs of each row to `runs.rows()`.
template <typename Row, typename Copy>
ClipRowRuns<Row> copyRuns(Statement &s, Copy &&copy)
{
    ClipRowRuns<Row> out;
    while (s.step()) {
        const QByteArrayView key = s.utf8(0);
        out.beginRow(std::string_view(key.data(), size_t(key.size())));
        copy(s, out);
    }
    return out;
}

// Builds a map from copied rows: on a thread of its own when there are
// enough rows to pay for one, else at once. The future rethrows what the
// build threw.
template <typename Map, typename Row, typename Build>
std::future<Map> buildFrom(ClipRowRuns<Row> copied, Build build)
{
    constexpr size_t kRowsWorthAThread = 4096;
    const auto launch = copied.rows().size() >= kRowsWorthAThread ? std::launch::async : std::launch::deferred;
    return std::async(launch, [copied = std::move(copied), build = std::move(build)]() { return build(copied); });
}

// A map statement over every clip, or over the clips of `only` (sorted,
// distinct ids) when given. Restricted, the rows still come in the order of
// the table, as a scan gives them: a clip's tag list is in that order, and a
// re-read of some clips must list their tags as the whole read did.
Statement mapStatement(const QString &select, const SqlFragment &where, const QVariantList *only, Connection &db,
                       bool inTableOrder = false)
{
    SqlFragment f(select);
    if (!where.isEmpty() || only)
        f.append(QStringLiteral(" WHERE "));
    f.append(where);
    if (only) {
        if (!where.isEmpty())
            f.append(QStringLiteral(" AND "));
        f.append(QStringLiteral("mediaItemId IN "));
        f.bindList(*only);
        if (inTableOrder)
            f.append(QStringLiteral(" ORDER BY rowid"));
    }
    return f.prepare(db);
}

// The ratings: the value of the library's primary scale property of every
// clip that has one, from the rows valuesByClip() copied of it.
QHash<QString, qint64> ratingsOf(const ClipRowRuns<qint64> &copied, qsizetype expectedClips, const Connection &db)
{
    QHash<QString, qint64> ratings;
    ratings.reserve(expectedClips);
    // A clip has one value per property; of two rows, the later stands.
    forEachClipRun(copied, db, [&](const QString &clipId, const qint64 *, const qint64 *end) {
        ratings.insert(clipId, *(end - 1));
    });
    return ratings;
}

// Every tag id of every clip, all properties together, in the order the
// rows come back.
std::future<QHash<QString, QList<qint64>>> tagIdsByClip(qsizetype expectedClips, const QVariantList *only,
                                                        Connection &db)
{
    Statement s =
        mapStatement(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption"), {}, only, db, true);
    ClipRowRuns<qint64> copied =
        copyRuns<qint64>(s, [](const Statement &row, ClipRowRuns<qint64> &out) { out.rows().push_back(row.int64(1)); });
    return buildFrom<QHash<QString, QList<qint64>>>(std::move(copied), [expectedClips, &db](const ClipRowRuns<qint64> &c) {
        QHash<QString, QList<qint64>> tags;
        tags.reserve(expectedClips);
        forEachClipRun(c, db, [&](const QString &clipId, const qint64 *begin, const qint64 *end) {
            QList<qint64> &list = tags[clipId];
            if (list.isEmpty())
                list = QList<qint64>(begin, end);
            else
                list.append(QList<qint64>(begin, end));
        });
        return tags;
    });
}

// One stored value as copied: the kind follows the column that holds a
// value (bool before int before text), not the property's type.
struct ValueRow
{
    enum class Kind : quint8 { Boolean, Integer, Text };
    qint64 fieldId = 0;
    Kind kind = Kind::Boolean;
    qint64 number = 0;                  // bool or int
    size_t textStart = 0, textSize = 0; // in the copy's bytes
};

QString textOf(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// Every stored yes/no, scale and non-empty text value, by clip and property.
// The integer values of the property `primary` (the ratings, see
// ratingsOf()) are copied to `ratings` on the way, so that they need no
// read of their own.
std::future<QHash<QString, ClipValues>> valuesByClip(qsizetype expectedClips, const QVariantList *only,
                                                     Connection &db, std::optional<qint64> primary,
                                                     ClipRowRuns<qint64> &ratings)
{
    using Copy = ClipRowRuns<ValueRow>;
    Statement s = mapStatement(
        QStringLiteral("SELECT mediaItemId, fieldId, boolValue, intValue, textValue FROM mediaFieldValue"), {}, only,
        db);
    Copy copied = copyRuns<ValueRow>(s, [&](const Statement &row, Copy &out) {
        ValueRow value;
        value.fieldId = row.int64(1);
        if (value.fieldId == primary && !row.isNull(3)) {
            const QByteArrayView clip = row.utf8(0);
            ratings.beginRow(std::string_view(clip.data(), size_t(clip.size())));
            ratings.rows().push_back(row.int64(3));
        }
        if (!row.isNull(2)) {
            value.number = row.int64(2) != 0;
        } else if (!row.isNull(3)) {
            value.kind = ValueRow::Kind::Integer;
            value.number = row.int64(3);
        } else if (!row.isNull(4)) {
            const QByteArrayView text = row.utf8(4);
            if (text.isEmpty())
                return; // an empty text is no value
            value.kind = ValueRow::Kind::Text;
            value.textStart = out.byteCount();
            value.textSize = size_t(text.size());
            out.appendBytes(std::string_view(text.data(), value.textSize));
        } else {
            return;
        }
        out.rows().push_back(value);
    });
    return buildFrom<QHash<QString, ClipValues>>(std::move(copied), [expectedClips, &db](const Copy &c) {
        QHash<QString, ClipValues> values;
        values.reserve(expectedClips);
        // A clip whose rows hold no value has no run with rows: no entry.
        forEachClipRun(c, db, [&](const QString &clipId, const ValueRow *begin, const ValueRow *end) {
            QList<ClipValues::Item> run;
            run.reserve(end - begin);
            for (const ValueRow *v = begin; v != end; ++v) {
                switch (v->kind) {
                case ValueRow::Kind::Boolean:
                    run.append({v->fieldId, PropertyValue::boolean(v->number != 0)});
                    break;
                case ValueRow::Kind::Integer:
                    run.append({v->fieldId, PropertyValue::integer(v->number)});
                    break;
                case ValueRow::Kind::Text:
                    run.append({v->fieldId, PropertyValue::text(textOf(c.bytes(v->textStart, v->textSize)))});
                    break;
                }
            }
            ClipValues &map = values[clipId];
            if (map.isEmpty()) {
                map = ClipValues(std::move(run));
            } else {
                for (auto &[field, value] : run)
                    map.insert(field, std::move(value));
            }
        });
        return values;
    });
}

// Each clip's entry is made in its own shared element and read straight
// into it: the list the caller gets shares these elements, so a whole
// library's records are never built in one array and then copied or moved
// into their elements (which held both at once, some fifty megabytes at
// 100,000 clips, and moved every record). A position is null when its id
// has no clip; an id given more than once shares one element.
using EntrySlots = std::vector<std::shared_ptr<LibraryEntry>>;

// The records of the clips of `ids`, each made in its slot of `entries`:
// bound by id (`bound`, the sorted distinct ids), or by a scan of the
// table, of its rows whose rowid is in `rowids` when given. With `pooled`
// an entry holds the id pool's string for its id (shared with the maps and
// the search indexes), else the string of `ids`.
void readRecords(const ClipIdIndex &ids, EntrySlots &entries, Connection &db, const QVariantList *bound,
                 std::optional<std::pair<qint64, qint64>> rowids = std::nullopt, bool pooled = false)
{
    SqlFragment select(MediaItem::selectSql());
    if (bound) {
        select.append(QStringLiteral(" WHERE \"id\" IN "));
        select.bindList(*bound);
    } else if (rowids) {
        select.append(QStringLiteral(" WHERE rowid BETWEEN "))
            .bind(rowids->first)
            .append(QStringLiteral(" AND "))
            .bind(rowids->second);
    }
    Statement s = select.prepare(db);
    RecordBatchReader reader(s);
    while (s.step()) {
        const qsizetype head = ids.find(reader.mediaItemIdBytes());
        if (head < 0 || entries[size_t(head)])
            continue; // a scan meets clips that are not asked for
        auto entry = std::make_shared<LibraryEntry>();
        reader.readMediaItem(entry->clip, pooled ? IdPool::shared(reader.mediaItemIdBytes()) : ids.id(head));
        for (qsizetype p = ids.next(head); p >= 0; p = ids.next(p))
            entries[size_t(p)] = entry;
        entries[size_t(head)] = std::move(entry);
    }
}

// Gives highlights to the entries of their clips. Highlights that come in
// table order (a scan) are put in the bound form's order (sortIndex, then
// inSeconds) where a clip has several; most clips' were written in it.
class HighlightSink
{
public:
    HighlightSink(const ClipIdIndex &ids, EntrySlots &entries, bool tableOrder)
        : m_ids(ids), m_entries(entries), m_tableOrder(tableOrder)
    {
    }

    // Appends make(the clip's shared id: its entry's) to the clip's entry;
    // nothing when no entry holds the clip.
    template <typename Make>
    void add(QByteArrayView clipId, Make &&make)
    {
        const qsizetype head = m_ids.find(clipId);
        if (head < 0 || !m_entries[size_t(head)])
            return;
        LibraryEntry &entry = *m_entries[size_t(head)];
        if (m_tableOrder && entry.highlights.size() == 1)
            m_several.push_back(&entry);
        entry.highlights.append(make(entry.clip.id));
    }

    void finish()
    {
        const auto before = [](const Highlight &a, const Highlight &b) {
            return a.sortIndex != b.sortIndex ? a.sortIndex < b.sortIndex : a.inSeconds < b.inSeconds;
        };
        for (LibraryEntry *entry : m_several) {
            QList<Highlight> &list = entry->highlights;
            if (!std::is_sorted(list.cbegin(), list.cend(), before))
                std::stable_sort(list.begin(), list.end(), before);
        }
    }

private:
    const ClipIdIndex &m_ids;
    EntrySlots &m_entries;
    bool m_tableOrder;
    std::vector<LibraryEntry *> m_several; // entries given more than one highlight
};

// The highlights of the clips that have an entry, bound by id or by a
// scan, as for readRecords().
void readHighlights(const ClipIdIndex &ids, EntrySlots &entries, Connection &db, const QVariantList *bound)
{
    SqlFragment select(Highlight::selectSql());
    if (bound) {
        select.append(QStringLiteral(" WHERE \"clipId\" IN "));
        select.bindList(*bound);
        select.append(QStringLiteral(" ORDER BY \"sortIndex\", \"inSeconds\""));
    }
    Statement s = select.prepare(db);
    RecordBatchReader reader(s);
    HighlightSink sink(ids, entries, !bound);
    while (s.step())
        sink.add(reader.highlightClipIdBytes(), [&](const QString &clipId) { return reader.highlight(clipId); });
    sink.finish();
}

// Every highlight, read by a scan before the entries they go to are known
// (on another connection, beside the clips' records), with its clip's id.
class ScannedHighlights
{
public:
    // Those of the clips of `only` alone, when given.
    explicit ScannedHighlights(Connection &db, const ClipIdIndex *only = nullptr)
    {
        Statement s = db.prepare(Highlight::selectSql());
        RecordBatchReader reader(s);
        // The clip id is given when the highlight meets its entry.
        static const QString kLater = QStringLiteral("");
        while (s.step()) {
            const QByteArrayView id = reader.highlightClipIdBytes();
            if (only && only->find(id) < 0)
                continue;
            m_rows.beginRow(std::string_view(id.data(), size_t(id.size())));
            m_rows.rows().push_back(reader.highlight(kLater));
        }
    }

    // Gives each highlight to its clip's entry, as a scan by readHighlights() would.
    void giveTo(const ClipIdIndex &ids, EntrySlots &entries) const
    {
        HighlightSink sink(ids, entries, true);
        m_rows.forEachRun([&](std::string_view id, const Highlight *begin, const Highlight *end) {
            for (const Highlight *h = begin; h != end; ++h) {
                sink.add(QByteArrayView(id.data(), qsizetype(id.size())), [h](const QString &clipId) {
                    Highlight given = *h;
                    given.clipId = clipId;
                    return given;
                });
            }
        });
        sink.finish();
    }

private:
    ClipRowRuns<Highlight> m_rows;
};

EntrySlots entriesOf(const ClipIdIndex &ids, Connection &db)
{
    bool scan = false;
    if (ids.distinctCount() > SqlFragment::kMaxPlaceholders) {
        const qint64 rows = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem")).value_or(0);
        scan = qint64(ids.distinctCount()) * kScanRatio >= rows;
    }
    const QVariantList bound = scan ? QVariantList() : ids.sortedDistinct();
    const QVariantList *byId = scan ? nullptr : &bound;

    EntrySlots entries(static_cast<size_t>(ids.count()));
    readRecords(ids, entries, db, byId);
    readHighlights(ids, entries, db, byId);
    return entries;
}

// The slots' entries as a list; ids without a clip are left out.
EntryList sharedEntries(EntrySlots made)
{
    QList<EntryList::Handle> handles;
    handles.reserve(qsizetype(made.size()));
    for (std::shared_ptr<LibraryEntry> &slot : made) {
        if (slot)
            handles.append(std::move(slot));
    }
    return EntryList::ofHandles(std::move(handles));
}

} // namespace

QList<LibraryEntry> ClipQuery::clipEntries(const QStringList &clipIds, Connection &db)
{
    if (clipIds.isEmpty())
        return {};
    EntrySlots made = entriesOf(ClipIdIndex(clipIds), db);
    QList<LibraryEntry> entries;
    entries.reserve(qsizetype(made.size()));
    for (const std::shared_ptr<LibraryEntry> &slot : made) {
        if (slot)
            entries.append(*slot);
    }
    return entries;
}

std::optional<qint64> ClipQuery::primaryScaleFieldId(Connection &db)
{
    return db.scalarInt(QStringLiteral("SELECT id FROM field WHERE type = 'scale' ORDER BY sortIndex, name LIMIT 1"));
}

namespace {

// The listing of the clips `ids` (in that order), with the maps of the clips
// of `only`, or of every clip when it is null. Every statement runs here,
// inside the caller's read, so their order changes nothing in what they see.
//
// The tag and value rows are read first, so that their maps are built on
// other threads while this one reads the records. The ratings, copied with
// the values, come last: their map is built here, and building it while the
// other two are built made it two to three times slower on a busy machine
// (every map asks the shared id pool for each of its clips, and the
// builders' lookups and allocations evict each other's). By the time the
// records are read the other maps are mostly done. The listing's size is
// only a guess at how many clips the maps hold.
ClipQuery::Listing listingOf(const QStringList &ids, const QVariantList *only, Connection &db)
{
    ClipQuery::Listing result;
    std::future<QHash<QString, QList<qint64>>> tags = tagIdsByClip(ids.size(), only, db);
    ClipRowRuns<qint64> ratings;
    std::future<QHash<QString, ClipValues>> values =
        valuesByClip(ids.size(), only, db, ClipQuery::primaryScaleFieldId(db), ratings);
    if (!ids.isEmpty())
        result.entries = sharedEntries(entriesOf(ClipIdIndex(ids), db));
    result.ratingByClip = ratingsOf(ratings, ids.size(), db);
    result.tagsByClip = tags.get();
    result.valuesByClip = values.get();
    return result;
}

} // namespace

ClipQuery::Listing ClipQuery::loadEntries(const SidebarSelection &selection, const ClipSortOrder &order,
                                          const ActiveFilters &filters, const TextScorer &text, Connection &db)
{
    // The maps cover the whole library.
    return listingOf(listingIds(selection, order, filters, text, db), nullptr, db);
}

namespace {

// The clip table's rowids in two parts, for a read split over two
// connections: the upper part's reader also reads the highlights, so it
// takes fewer clips and both parts end about together. Both empty for an
// empty table.
struct RowidParts
{
    std::pair<qint64, qint64> lower{0, -1}, upper{0, -1};
};

RowidParts rowidParts(Connection &db)
{
    RowidParts parts;
    Statement range = db.prepare(QStringLiteral("SELECT min(rowid), max(rowid) FROM mediaItem"));
    if (range.step() && !range.isNull(0)) {
        const qint64 low = range.int64(0), high = range.int64(1);
        const qint64 middle = low + (high - low) / 9 * 5;
        parts.lower = {low, middle};
        parts.upper = {middle + 1, high};
    }
    return parts;
}

// Rowids are mostly dense: a guess at a part's clips, for reserving.
size_t rowsIn(std::pair<qint64, qint64> range)
{
    return size_t(std::clamp<qint64>(range.second - range.first + 1, 0, 1 << 20));
}

// The value and rating maps of every clip, read on one connection; the
// value map is built on a thread of its own.
struct ValueMaps
{
    std::future<QHash<QString, ClipValues>> values;
    QHash<QString, qint64> ratings;
};

ValueMaps readValueMaps(qsizetype expectedClips, Connection &db)
{
    ValueMaps maps;
    ClipRowRuns<qint64> ratings;
    maps.values = valuesByClip(expectedClips, nullptr, db, ClipQuery::primaryScaleFieldId(db), ratings);
    maps.ratings = ratingsOf(ratings, expectedClips, db);
    return maps;
}

} // namespace

ClipQuery::Listing ClipQuery::loadEntriesBeside(const ListIds &listIds, Connection &db, const ReadBeside &beside)
{
    const RowidParts parts = rowidParts(db);
    const qsizetype expected = qsizetype(rowsIn(parts.lower) + rowsIn(parts.upper));
    QStringList ids;
    std::optional<ClipIdIndex> index;
    EntrySlots entries, upperEntries;
    std::optional<ScannedHighlights> highlights;
    std::optional<std::future<QHash<QString, QList<qint64>>>> tags;
    std::optional<ValueMaps> values;
    // The upper part waits for the row's ids, read here first: true once
    // `index` holds them, false when their read failed.
    std::promise<bool> indexed;
    std::shared_future<bool> indexReady = indexed.get_future().share();
    bool told = false;
    const auto tell = [&](bool ready) {
        if (!std::exchange(told, true))
            indexed.set_value(ready);
    };
    const auto readUpperPart = [&](Connection &c) {
        upperEntries.resize(size_t(ids.size()));
        readRecords(*index, upperEntries, c, nullptr, parts.upper, true);
        highlights.emplace(c, &*index);
    };
    // Declared after what they write into: leaving this scope (a throw
    // here included) waits for them before those go.
    std::future<bool> valuesBeside = std::async(std::launch::async, [&]() {
        return beside([&](Connection &c) { values = readValueMaps(expected, c); });
    });
    // The tag links are copied while the ids are read here.
    std::future<bool> upperBeside = std::async(std::launch::async, [&]() {
        return beside([&](Connection &c) {
            tags = tagIdsByClip(expected, nullptr, c);
            if (indexReady.get())
                readUpperPart(c);
        });
    });
    // After the futures, so that a throw tells the upper part before they
    // are waited for.
    const auto unblock = qScopeGuard([&]() { tell(false); });

    ids = listIds(db);
    index.emplace(ids);
    tell(true);
    entries.resize(size_t(ids.size()));
    readRecords(*index, entries, db, nullptr, parts.lower, true);
    if (!upperBeside.get()) {
        tags = tagIdsByClip(expected, nullptr, db);
        readUpperPart(db);
    }
    // A clip deleted and inserted again between the two parts' snapshots
    // can be found in both: it keeps the lower part's entry.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i])
            entries[i] = std::move(upperEntries[i]);
    }
    EntrySlots().swap(upperEntries);
    highlights->giveTo(*index, entries);

    ClipQuery::Listing result;
    result.entries = sharedEntries(std::move(entries));
    if (!valuesBeside.get())
        values = readValueMaps(expected, db);
    result.ratingByClip = std::move(values->ratings);
    result.tagsByClip = tags->get();
    result.valuesByClip = values->values.get();
    return result;
}

EntryList ClipQuery::entriesExcept(const EntryList &except, Connection &db)
{
    QStringList have;
    have.reserve(except.size());
    for (const LibraryEntry &entry : except)
        have.append(entry.clip.id);
    const ClipIdIndex skip(have);
    EntrySlots others;
    QStringList ids;
    {
        Statement s = db.prepare(MediaItem::selectSql());
        RecordBatchReader reader(s);
        while (s.step()) {
            if (skip.find(reader.mediaItemIdBytes()) >= 0)
                continue;
            auto entry = std::make_shared<LibraryEntry>();
            reader.readMediaItem(entry->clip, IdPool::shared(reader.mediaItemIdBytes()));
            ids.append(entry->clip.id);
            others.push_back(std::move(entry));
        }
    }
    if (!others.empty())
        readHighlights(ClipIdIndex(ids), others, db, nullptr);
    return sharedEntries(std::move(others));
}

ClipQuery::Listing ClipQuery::clipData(const std::optional<QSet<QString>> &clipIds, Connection &db)
{
    if (clipIds && clipIds->isEmpty())
        return {};
    QStringList ids;
    if (clipIds) {
        ids = QStringList(clipIds->cbegin(), clipIds->cend());
        std::sort(ids.begin(), ids.end());
    } else {
        Statement all = db.prepare(QStringLiteral("SELECT id FROM mediaItem"));
        while (all.step())
            ids.append(IdPool::shared(all.utf8(0)));
    }
    QVariantList bound;
    if (clipIds) {
        bound.reserve(ids.size());
        for (const QString &id : std::as_const(ids))
            bound.append(QVariant(id));
    }
    return listingOf(ids, clipIds ? &bound : nullptr, db);
}

} // namespace frondel
