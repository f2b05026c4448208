// The rest of a listing: clip records with their highlights, and the three
// library-wide maps (tags, ratings, values) a browser keeps beside them.
//
// A reload of 100,000 clips reads every row of mediaItem, highlight,
// mediaFieldOption and mediaFieldValue, so the per-row work here is what a
// reload costs beyond SQLite itself.
#include "Library/ClipQuery.h"

#include "Database/Connection.h"
#include "Database/Statement.h"
#include "Library/RecordBatchReader.h"

#include <QMap>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace frondel {

namespace {

// clipEntries() reads by scanning when the ids cover at least one clip in
// kScanRatio (and are more than one statement binds at once).
constexpr qint64 kScanRatio = 8;

// The map entry of each row's clip. Rows of one clip usually come together
// (the link table is read in key order, values are written clip by clip),
// so the entry of the previous row is reused while the clip stays the same:
// a key is made and hashed once per run of rows instead of once per row.
// Correct in any row order.
template <typename Value>
class ClipSlots
{
public:
    explicit ClipSlots(QHash<QString, Value> &map) : m_map(map) {}

    Value &at(const Statement &row, int column)
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(row.handle(), column));
        const int n = sqlite3_column_bytes(row.handle(), column);
        if (m_last && n == m_lastKey.size() && std::memcmp(p, m_lastKey.constData(), size_t(n)) == 0)
            return *m_last;
        m_lastKey = QByteArray(p, n);
        // Any earlier pointer into the map is dropped here, before the
        // insertion that may move the entries.
        m_last = &m_map[QString::fromUtf8(p, n)];
        return *m_last;
    }

private:
    QHash<QString, Value> &m_map;
    QByteArray m_lastKey;
    Value *m_last = nullptr;
};

// The value of the library's primary scale property (the first by
// sortIndex, then name) for every clip that has one.
QHash<QString, qint64> ratingsByClip(Connection &db)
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
        ratings.insert(s.text(0), s.int64(1));
    return ratings;
}

// Every tag id of every clip, all properties together, in the order the
// rows come back.
QHash<QString, QList<qint64>> tagIdsByClip(Connection &db)
{
    QHash<QString, QList<qint64>> tags;
    ClipSlots<QList<qint64>> entryOf(tags);
    Statement s = db.prepare(QStringLiteral("SELECT mediaItemId, optionId FROM mediaFieldOption"));
    while (s.step())
        entryOf.at(s, 0).append(s.int64(1));
    return tags;
}

// Every stored yes/no, scale and non-empty text value, by clip and property.
// The kind follows the column that holds a value (bool before int before
// text), not the property's type.
QHash<QString, QMap<qint64, PropertyValue>> valuesByClip(Connection &db)
{
    QHash<QString, QMap<qint64, PropertyValue>> values;
    ClipSlots<QMap<qint64, PropertyValue>> entryOf(values);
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

} // namespace

QList<LibraryEntry> ClipQuery::clipEntries(const QStringList &clipIds, Connection &db)
{
    if (clipIds.isEmpty())
        return {};

    // The entries are laid out in the order of `clipIds` up front and each
    // record is put straight into its place (or places, for an id given more
    // than once): no second copy of a whole library's records is built.
    // `first` maps an id to its first position, `next` chains the others.
    const qsizetype count = clipIds.size();
    QHash<QString, qsizetype> first;
    first.reserve(count);
    std::vector<qsizetype> next(size_t(count), -1);
    {
        std::vector<qsizetype> last(size_t(count), -1);
        for (qsizetype i = 0; i < count; ++i) {
            const auto it = first.constFind(clipIds[i]);
            if (it == first.constEnd()) {
                first.insert(clipIds[i], i);
            } else {
                const qsizetype head = it.value();
                next[size_t(last[size_t(head)] < 0 ? head : last[size_t(head)])] = i;
                last[size_t(head)] = i;
            }
        }
    }
    const auto forEachPosition = [&](qsizetype head, auto &&place) {
        for (qsizetype p = head; p >= 0; p = next[size_t(p)])
            place(p, next[size_t(p)] < 0);
    };

    // A long list that covers much of the library is answered by one pass
    // over the tables: looking up tens of thousands of ids one by one costs
    // SQLite many times a plain scan. Shorter lists are bound, sorted.
    bool scan = false;
    if (first.size() > SqlFragment::kMaxPlaceholders) {
        const qint64 rows = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM mediaItem")).value_or(0);
        scan = qint64(first.size()) * kScanRatio >= rows;
    }
    QVariantList bound;
    if (!scan) {
        QStringList sorted = first.keys();
        std::sort(sorted.begin(), sorted.end());
        bound.reserve(sorted.size());
        for (const QString &id : sorted)
            bound.append(QVariant(id));
    }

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
            const QString id = reader.mediaItemId();
            const auto position = first.constFind(id);
            if (position == first.constEnd())
                continue;
            MediaItem clip = reader.mediaItem(id);
            forEachPosition(position.value(), [&](qsizetype p, bool isLast) {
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
            Highlight h = reader.highlight();
            const auto position = first.constFind(h.clipId);
            if (position == first.constEnd() || !filled[size_t(position.value())])
                continue;
            forEachPosition(position.value(), [&](qsizetype p, bool isLast) {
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

ClipQuery::Listing ClipQuery::loadEntries(const SidebarSelection &selection, const ClipSortOrder &order,
                                          const ActiveFilters &filters, const TextScorer &text, Connection &db)
{
    QStringList ids;
    {
        Statement listing = listingStatement(selection, order, filters, text).prepare(db);
        while (listing.step())
            ids.append(listing.text(0));
    }

    Listing result;
    result.entries = clipEntries(ids, db);
    result.ratingByClip = ratingsByClip(db);
    result.tagsByClip = tagIdsByClip(db);
    result.valuesByClip = valuesByClip(db);
    return result;
}

} // namespace frondel
