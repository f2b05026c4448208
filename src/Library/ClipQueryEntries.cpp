// The rest of a listing: clip records with their highlights, and the three
// library-wide maps (tags, ratings, values) a browser keeps beside them.
//
// A reload of 100,000 clips reads every row of mediaItem, highlight,
// mediaFieldOption and mediaFieldValue, so the per-row work here is what a
// reload costs beyond SQLite itself, and most of it is memory: the code
// below makes one string per clip id (the listing's) and shares it with the
// record, its highlights and the map keys, finds rows by the id bytes SQLite
// hands out, and builds no second copy of the records.
#include "Library/ClipQuery.h"

#include "Database/Connection.h"
#include "Database/Statement.h"
#include "Library/RecordBatchReader.h"

#include <QByteArrayView>
#include <QMap>
#include <QStringEncoder>
#include <algorithm>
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
class ClipIdIndex
{
public:
    explicit ClipIdIndex(const QStringList &ids) : m_ids(ids)
    {
        const qsizetype count = ids.size();
        m_offsets.reserve(size_t(count) + 1);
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
        m_slots.assign(capacity, -1);

        for (qsizetype i = 0; i < count; ++i) {
            m_offsets.push_back(out - m_bytes.constData());
            out = encoder.appendToBuffer(out, ids[i]);
            const QByteArrayView key(m_bytes.constData() + m_offsets.back(), out - m_bytes.constData() - m_offsets.back());
            size_t slot = qHash(key) & (capacity - 1);
            while (m_slots[slot] >= 0 && bytesAt(m_slots[slot]) != key)
                slot = (slot + 1) & (capacity - 1);
            const qsizetype head = m_slots[slot];
            if (head < 0) {
                m_slots[slot] = i;
                ++m_distinct;
            } else {
                m_next[size_t(last[size_t(head)] < 0 ? head : last[size_t(head)])] = i;
                last[size_t(head)] = i;
            }
        }
        m_offsets.push_back(out - m_bytes.constData());
    }

    // The first position of the id, or -1.
    qsizetype find(QByteArrayView utf8) const
    {
        size_t slot = qHash(utf8) & (m_slots.size() - 1);
        while (m_slots[slot] >= 0) {
            if (bytesAt(m_slots[slot]) == utf8)
                return m_slots[slot];
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        return -1;
    }
    // The next position of the same id after `position`, or -1.
    qsizetype next(qsizetype position) const { return m_next[size_t(position)]; }
    const QString &id(qsizetype position) const { return m_ids[position]; }
    qsizetype count() const { return m_ids.size(); }
    qsizetype distinctCount() const { return m_distinct; }

    // The string of a clip id read from SQLite: the listed one when the
    // clip is listed, else a new one.
    QString shared(QByteArrayView utf8) const
    {
        const qsizetype position = find(utf8);
        return position >= 0 ? m_ids[position] : QString::fromUtf8(utf8);
    }

    // The distinct ids, sorted, as bound values.
    QVariantList sortedDistinct() const
    {
        QStringList sorted;
        sorted.reserve(m_distinct);
        for (const qsizetype head : m_slots) {
            if (head >= 0)
                sorted.append(m_ids[head]);
        }
        std::sort(sorted.begin(), sorted.end());
        QVariantList values;
        values.reserve(sorted.size());
        for (const QString &id : sorted)
            values.append(QVariant(id));
        return values;
    }

private:
    QByteArrayView bytesAt(qsizetype position) const
    {
        return QByteArrayView(m_bytes.constData() + m_offsets[size_t(position)],
                              m_offsets[size_t(position) + 1] - m_offsets[size_t(position)]);
    }

    const QStringList &m_ids; // borrowed from the caller
    QByteArray m_bytes;
    std::vector<qsizetype> m_offsets; // position -> start in m_bytes (one extra at the end)
    std::vector<qsizetype> m_next;    // position -> next position of the same id
    std::vector<qsizetype> m_slots;   // open addressing: first positions, -1 when empty
    qsizetype m_distinct = 0;
};

QByteArrayView columnBytes(const Statement &row, int column)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(row.handle(), column));
    return QByteArrayView(p, sqlite3_column_bytes(row.handle(), column));
}

// The map entry of each row's clip. Rows of one clip usually come together
// (the link table is read in key order, values are written clip by clip),
// so the entry of the previous row is reused while the clip stays the same:
// a key is looked up once per run of rows instead of once per row. Correct
// in any row order.
template <typename Value>
class ClipSlots
{
public:
    ClipSlots(QHash<QString, Value> &map, const ClipIdIndex &ids) : m_map(map), m_ids(ids) {}

    Value &at(const Statement &row, int column)
    {
        const QByteArrayView key = columnBytes(row, column);
        if (m_last && key == QByteArrayView(m_lastKey))
            return *m_last;
        m_lastKey = key.toByteArray();
        // Any earlier pointer into the map is dropped here, before the
        // insertion that may move the entries.
        m_last = &m_map[m_ids.shared(key)];
        return *m_last;
    }

private:
    QHash<QString, Value> &m_map;
    const ClipIdIndex &m_ids;
    QByteArray m_lastKey;
    Value *m_last = nullptr;
};

// The value of the library's primary scale property (the first by
// sortIndex, then name) for every clip that has one.
QHash<QString, qint64> ratingsByClip(const ClipIdIndex &ids, Connection &db)
{
    QHash<QString, qint64> ratings;
    const std::optional<qint64> primary =
        db.scalarInt(QStringLiteral("SELECT id FROM field WHERE type = 'scale' ORDER BY sortIndex, name LIMIT 1"));
    if (!primary)
        return ratings;
    Statement s = db.prepare(QStringLiteral("SELECT mediaItemId AS id, intValue FROM mediaFieldValue\n"
                                            "WHERE fieldId = ? AND intValue IS NOT NULL"));
    s.bind(1, *primary);
    while (s.step())
        ratings.insert(ids.shared(columnBytes(s, 0)), s.int64(1));
    return ratings;
}

// Every tag id of every clip, all properties together, in the order the
// rows come back.
QHash<QString, QList<qint64>> tagIdsByClip(const ClipIdIndex &ids, Connection &db)
{
    QHash<QString, QList<qint64>> tags;
    ClipSlots<QList<qint64>> entryOf(tags, ids);
    Statement s = db.prepare(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption"));
    while (s.step())
        entryOf.at(s, 0).append(s.int64(1));
    return tags;
}

// Every stored yes/no, scale and non-empty text value, by clip and property.
// The kind follows the column that holds a value (bool before int before
// text), not the property's type.
QHash<QString, QMap<qint64, PropertyValue>> valuesByClip(const ClipIdIndex &ids, Connection &db)
{
    QHash<QString, QMap<qint64, PropertyValue>> values;
    ClipSlots<QMap<qint64, PropertyValue>> entryOf(values, ids);
    Statement s =
        db.prepare(QStringLiteral("SELECT mediaItemId, fieldId, boolValue, intValue, textValue FROM mediaFieldValue"));
    while (s.step()) {
        std::optional<PropertyValue> value;
        if (!s.isNull(2))
            value = PropertyValue::boolean(s.int64(2) != 0);
        else if (!s.isNull(3))
            value = PropertyValue::integer(s.int64(3));
        else if (!s.isNull(4)) {
            QString text = s.text(4);
            if (!text.isEmpty())
                value = PropertyValue::text(std::move(text));
        }
        if (value)
            entryOf.at(s, 0).insert(s.int64(1), std::move(*value));
    }
    return values;
}

QList<LibraryEntry> entriesOf(const ClipIdIndex &ids, Connection &db)
{
    const qsizetype count = ids.count();
    // Each record goes straight into its place in the list (or places, for
    // an id given more than once).
    const auto forEachPosition = [&](qsizetype head, auto &&place) {
        for (qsizetype p = head; p >= 0; p = ids.next(p))
            place(p, ids.next(p) < 0);
    };

    bool scan = false;
    if (ids.distinctCount() > SqlFragment::kMaxPlaceholders) {
        const qint64 rows = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem")).value_or(0);
        scan = qint64(ids.distinctCount()) * kScanRatio >= rows;
    }
    const QVariantList bound = scan ? QVariantList() : ids.sortedDistinct();

    QList<LibraryEntry> entries(count);
    std::vector<bool> filled(size_t(count), false);
    {
        SqlFragment select(MediaItem::selectSql());
        if (!scan) {
            select.append(QStringLiteral(" WHERE \"id\" IN "));
            select.bindList(bound);
        }
        Statement s = select.prepare(db);
        RecordBatchReader reader(s);
        while (s.step()) {
            const qsizetype head = ids.find(reader.mediaItemIdBytes());
            if (head < 0)
                continue; // a scan meets clips that are not asked for
            MediaItem clip = reader.mediaItem(ids.id(head));
            forEachPosition(head, [&](qsizetype p, bool isLast) {
                entries[p].clip = isLast ? std::move(clip) : clip;
                filled[size_t(p)] = true;
            });
        }
    }

    {
        SqlFragment select(Highlight::selectSql());
        if (!scan) {
            select.append(QStringLiteral(" WHERE \"clipId\" IN "));
            select.bindList(bound);
            select.append(QStringLiteral(" ORDER BY \"sortIndex\", \"inSeconds\""));
        }
        Statement s = select.prepare(db);
        RecordBatchReader reader(s);
        std::vector<qsizetype> unordered; // entries whose highlights a scan read out of order
        while (s.step()) {
            const qsizetype head = ids.find(reader.highlightClipIdBytes());
            if (head < 0 || !filled[size_t(head)])
                continue;
            Highlight h = reader.highlight(ids.id(head));
            forEachPosition(head, [&](qsizetype p, bool isLast) {
                QList<Highlight> &list = entries[p].highlights;
                if (scan && list.size() == 1)
                    unordered.push_back(p);
                list.append(isLast ? std::move(h) : h);
            });
        }
        // A scan reads in table order; the bound form's order is sortIndex,
        // then inSeconds.
        for (const qsizetype p : unordered) {
            QList<Highlight> &list = entries[p].highlights;
            std::stable_sort(list.begin(), list.end(), [](const Highlight &a, const Highlight &b) {
                return a.sortIndex != b.sortIndex ? a.sortIndex < b.sortIndex : a.inSeconds < b.inSeconds;
            });
        }
    }

    // Ids without a clip are left out.
    if (std::find(filled.begin(), filled.end(), false) != filled.end()) {
        QList<LibraryEntry> kept;
        kept.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            if (filled[size_t(i)])
                kept.append(std::move(entries[i]));
        }
        entries = std::move(kept);
    }
    return entries;
}

} // namespace

QList<LibraryEntry> ClipQuery::clipEntries(const QStringList &clipIds, Connection &db)
{
    if (clipIds.isEmpty())
        return {};
    return entriesOf(ClipIdIndex(clipIds), db);
}

ClipQuery::Listing ClipQuery::loadEntries(const SidebarSelection &selection, const ClipSortOrder &order,
                                          const ActiveFilters &filters, const TextScorer &text, Connection &db)
{
    QStringList ids;
    {
        Statement listing = listingStatement(selection, order, filters, text).prepare(db);
        while (listing.step())
            ids.append(listing.text(0));
    }

    // One index of the listed ids serves the entries and the maps, whose
    // keys then share the listed strings.
    const ClipIdIndex index(ids);
    Listing result;
    if (!ids.isEmpty())
        result.entries = entriesOf(index, db);
    result.ratingByClip = ratingsByClip(index, db);
    result.tagsByClip = tagIdsByClip(index, db);
    result.valuesByClip = valuesByClip(index, db);
    return result;
}

} // namespace frondel
