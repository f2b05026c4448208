#pragma once
// How the properties manager trims a typed name before it compares it: spaces
// and tabs go at both ends, line breaks stay (the store trims names the same
// way before it writes them).
#include <QCollator>
#include <QString>

namespace frondel::NameText {

inline QString trimmed(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    const auto blank = [](QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\t'); };
    while (begin < end && blank(name.at(begin)))
        ++begin;
    while (end > begin && blank(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

// Whether two names are the same to a reader: the user's collation,
// ignoring letter case ("beach" and "Beach" are one name). GUI thread.
inline bool sameName(const QString &a, const QString &b)
{
    static const QCollator collator = []() {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) == 0;
}

} // namespace frondel::NameText
