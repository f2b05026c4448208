/*
 * Builds the text a clip table row shows: tag ids become one joined string per property when the
 * row is made, while the name and dimensions are worked out from the stored clip at each call.
 */
#include "Browser/ClipRow.h"

#include <algorithm>

namespace frondel {

// The reference points into this row's own entry, so it must not outlive the row.
const QString &ClipRow::displayName() const
{
    return entry.clip.name.isEmpty() ? entry.clip.filename : entry.clip.name;
}

QString ClipRow::dimensions() const
{
    const MediaItem &clip = entry.clip;
    if (!clip.width || !clip.height)
        return QStringLiteral("\u2013");
    return QStringLiteral("%1 \u00d7 %2").arg(*clip.width).arg(*clip.height);
}

QHash<qint64, QString> ClipRow::tagTexts(const QList<qint64> &tagIDs, const QHash<qint64, FieldOption> &tagsByID)
{
    // Names are grouped by their tag's property: tags Sea and Beach of property 4 end as 4 →
    // "Beach, Sea". A property whose ids are all unknown gets no key.
    QHash<qint64, QStringList> names;
    for (const qint64 tagID : tagIDs) {
        const auto tag = tagsByID.constFind(tagID);
        if (tag == tagsByID.cend())
            continue;
        names[tag->fieldId].append(tag->name);
    }
    QHash<qint64, QString> result;
    result.reserve(names.size());
    for (auto it = names.begin(); it != names.end(); ++it) {
        // Plain comparison by UTF-16 units: capitals before small letters.
        std::sort(it.value().begin(), it.value().end(),
                  [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
        result.insert(it.key(), it.value().join(QStringLiteral(", ")));
    }
    return result;
}

ClipRow ClipRow::make(const LibraryEntry &entry, const QList<qint64> &tagIDs,
                      const QHash<qint64, FieldOption> &tagsByID, const ClipValues &values)
{
    return ClipRow{entry, tagTexts(tagIDs, tagsByID), values};
}

} // namespace frondel
