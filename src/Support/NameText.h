#pragma once
// How names are trimmed: a name of a clip, tag, property or saved view loses
// its leading and trailing spaces and tabs; line breaks and other white
// space stay. The store trims every name it writes this way, and a dialog
// that must agree with the store before calling it (a Create button
// enabled only for a name the store would take) uses the same rule.
//
// trimmed() is pure, any thread; sameName() uses the GUI thread's locale.
#include <QChar>
#include <QCollator>
#include <QString>

namespace frondel::NameText {

inline QString trimmed(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    const auto isBlank = [](QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\t'); };
    while (begin < end && isBlank(name.at(begin)))
        ++begin;
    while (end > begin && isBlank(name.at(end - 1)))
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
