#pragma once
// Highlight: a named time range of a clip, one row of the table `highlight`.
// Times are seconds from the start of the clip; a valid highlight has
// inSeconds < outSeconds, which the record itself does not enforce. Record
// operations behave as MediaItem's (strict reads, whole-row writes, an
// update of a missing row throws RecordNotFound).
#include "Database/Connection.h"
#include "Models/MediaItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct Highlight
{
    static constexpr const char *kTable = "highlight";
    struct Columns
    {
        static constexpr const char *clipId = "clipId";
    };

    QString id; // upper-case UUID; also names the highlight's render folder
    QString clipId;
    QString name;
    double inSeconds = 0;
    double outSeconds = 0;
    qint64 sortIndex = 0;
    QDateTime createdAt;

    static Highlight fromRow(const Statement &row);
    static QString selectSql();
    static QList<Highlight> fetchAll(Connection &c);
    static std::optional<Highlight> fetchOne(Connection &c, const QString &id);
    // A clip's highlights in their order (sortIndex, then createdAt, then id).
    static QList<Highlight> fetchForClip(Connection &c, const QString &clipId);
    template <typename... Args>
    static QList<Highlight> fetch(Connection &c, const QString &clause, const Args &...args)
    {
        Statement s = c.prepare(selectSql() + QLatin1Char(' ') + clause);
        s.bindAll(args...);
        QList<Highlight> items;
        while (s.step())
            items.append(fromRow(s));
        return items;
    }
    void insert(Connection &c) const;
    void update(Connection &c) const;
    bool remove(Connection &c) const;
    static bool deleteOne(Connection &c, const QString &id);

    // The file name under which the highlight is exported or rendered: its
    // name when not empty, else the clip's display name without extension
    // followed by " – highlight"; then "." and the extension of the clip's
    // file (none when the file has none). A display value: writers pass it
    // through sanitizedFileName().
    QString exportFilename(const MediaItem &clip) const;

    friend bool operator==(const Highlight &a, const Highlight &b);
    friend bool operator!=(const Highlight &a, const Highlight &b) { return !(a == b); }
};

size_t qHash(const Highlight &highlight, size_t seed = 0);

} // namespace frondel
