#pragma once
// ClipRow: one row of the clip table, prepared from the browser's list so
// that drawing and comparing only read it: the clip, the names of its tags
// per property (sorted by plain comparison, joined by ", ") and its values.
//
// A plain value; any thread.
#include "Models/FieldOption.h"
#include "Models/LibraryEntry.h"
#include "Models/ClipValues.h"

#include <QHash>
#include <QList>
#include <QString>

namespace frondel {

struct ClipRow
{
    LibraryEntry entry;
    QHash<qint64, QString> tagsByField;
    ClipValues values;

    const QString &id() const { return entry.clip.id; }
    // The clip's name, or its file name when it has none.
    const QString &displayName() const;
    // "1920 × 1080", or "–" when the width or the height is unknown.
    QString dimensions() const;

    // Tag ids with no record in `tagsByID` are skipped.
    static ClipRow make(const LibraryEntry &entry, const QList<qint64> &tagIDs,
                        const QHash<qint64, FieldOption> &tagsByID, const ClipValues &values);
    // The tag texts alone, as make() builds them.
    static QHash<qint64, QString> tagTexts(const QList<qint64> &tagIDs, const QHash<qint64, FieldOption> &tagsByID);
};

} // namespace frondel
