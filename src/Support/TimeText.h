#pragma once
// Durations and positions in seconds as minutes and seconds ("1:05",
// "62:05"): minutes are never folded into hours. Also the one date text of
// the application's tables, labels and facts.
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace frondel::TimeText {

// Rounds to whole seconds, halves away from zero, then writes
// "<minutes>:<two-digit seconds>". A value that is not finite, negative, or
// whose rounded value does not fit a signed 64-bit integer, gives "0:00".
// Any thread.
QString format(double seconds);

// A date with exactly three fields, the year, the abbreviated month name
// and the day, in the order and with the separators of `locale` ("Mar 5,
// 2024" in US English), for the local day of `when`. Any thread.
QString date(const QDateTime &when, const QLocale &locale = QLocale());
// date() followed by the time in `locale`'s short format ("Mar 5, 2024,
// 3:04 PM"): the facts' dates. Empty for an invalid date. Any thread.
QString dateTime(const QDateTime &when, const QLocale &locale = QLocale());
// The pattern date() uses for `locale`: its long date format without the
// weekday and with the month abbreviated.
QString datePattern(const QLocale &locale);

} // namespace frondel::TimeText
