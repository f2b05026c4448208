#pragma once
// Small clip lists for the grid's tests.
#include "Models/LibraryEntry.h"

#include <QStringList>

namespace frondel::test {

// A clip with id `id` (also its file name and hash), as ready as a clip
// gets: no pills of its own.
inline LibraryEntry entry(const QString &id, const QString &name = QString())
{
    LibraryEntry e;
    e.clip.id = id;
    e.clip.filename = id + QStringLiteral(".mov");
    e.clip.fileHash = QStringLiteral("hash-") + id;
    e.clip.name = name;
    e.clip.status = QStringLiteral("ready");
    return e;
}

// One entry per id, in order ("A B C" → three clips).
inline QList<LibraryEntry> entries(const QString &ids)
{
    QList<LibraryEntry> list;
    for (const QString &id : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list.append(entry(id));
    return list;
}

} // namespace frondel::test
