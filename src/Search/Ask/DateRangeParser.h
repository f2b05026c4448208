#pragma once
// DateRangeParser: turns a date phrase of an Ask plan ("last week", "in
// August", "since june 3", "2024-03-05") into a range of whole days.
//
// A range is (first day, last day), both the start of a day in local time,
// both days included; a one-day range has from == to. The filter layer
// counts the whole last day in.
//
// Calendar facts come from the QLocale given to each call: the first day of
// the week and the locale's own month names (besides the English ones).
// Day starts are local time (the process's time zone), so a day across a
// daylight-saving change still starts at its own midnight.
//
// In place of a platform date detector, date() has a small reader of its
// own: the first "<month> <day>[,] [year]" or "<day> <month> [year]" in the
// text, with English or locale month names, full or short, and nothing
// else ("next friday" reads as nothing).
//
// "since"/"after"/"from" a day runs from that day to today; a day still to
// come gives that one day (a range reversed from it to today would match
// nothing, or, swapped, today's clips).
//
// Calendar arithmetic is checked: a count too large for the dates Qt holds
// ("last 99999999999 years") does not read; nothing here can overflow. A
// day whose start a QDateTime cannot hold ("300000000-01-01": its
// milliseconds since 1970 overflow) is a day the parser cannot read: it
// gives no range, and isoDay() and date() none, as for any text they do not
// read.
//
// Pure functions of their arguments; any thread.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>
#include <utility>

namespace frondel {

namespace DateRangeParser {

using Range = std::pair<QDateTime, QDateTime>; // (first day start, last day start)

// The range a phrase names, or none when it does not read.
std::optional<Range> range(const QString &phrase, const QDateTime &today, const QLocale &locale);

// "yyyy-M-d" (year above 1000) to the start of that day, or none.
std::optional<QDateTime> isoDay(const QString &text);

// isoDay() first, then the first "<month> <day> [year]" or "<day> <month>
// [year]" of the text; a date after `today` in a text with at most three
// digits moves back one year. The start of the day found, or none.
std::optional<QDateTime> date(const QString &text, const QDateTime &today, const QLocale &locale);

} // namespace DateRangeParser

} // namespace frondel
