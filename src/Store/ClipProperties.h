#pragma once
// What clips carry of the library's properties, read on a connection the
// caller holds: each clip's tag ids, and the stored value rows by property.
// The store's tagIDs() and fieldValues() read through these on the GUI
// thread; a view that sums up a whole library's selection reads both with
// held() on a pool thread.
//
// Any thread (each call runs on the connection it is given); the readers
// throw DatabaseError when the read fails, byField() is pure.
#include "Models/MediaFieldValue.h"
#include "Query/EffectiveValue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace frondel {

class AppDatabase;
class Connection;

namespace ClipProperties {

// The most clips whose properties and summary a view reads on the GUI
// thread, at a few milliseconds (a range of a thousand clips took 60 ms and
// more on a busy machine); a larger selection (a range, a whole library's)
// is read off it, and the view shows it once the read has landed.
inline constexpr qsizetype kMostReadInline = 200;

// How many clips' ids one statement of these reads names: a larger set is
// read in slices, each a few milliseconds at most, so that a close stops
// the read between two of them.
inline constexpr qsizetype kIdsPerStatement = 4096;

// Every clip of `clipIDs` with the ids of its tags (an empty set for none).
QHash<QString, QSet<qint64>> tagIDs(Connection &connection, const QSet<QString> &clipIDs);

// The stored value rows of the clips.
QList<MediaFieldValue> valueRows(Connection &connection, const QSet<QString> &clipIDs);

// Both of the above, read from `database` on any thread (a background
// read for each slice of the clips):
// empty (no tags, no values) when the read fails or the library closes
// meanwhile, as the store's own reads answer a failure.
struct Held
{
    QHash<QString, QSet<qint64>> tagIDs;
    QList<MediaFieldValue> valueRows;
};
Held held(AppDatabase &database, const QSet<QString> &clipIDs);

// The rows as effective values, by property, in the rows' order.
QHash<qint64, QList<EffectiveValue>> byField(const QList<MediaFieldValue> &rows);

} // namespace ClipProperties
} // namespace frondel
