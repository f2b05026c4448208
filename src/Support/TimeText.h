#pragma once
// Durations and positions in seconds as minutes and seconds ("1:05",
// "62:05"): minutes are never folded into hours.
#include <QString>

namespace frondel::TimeText {

// Rounds to whole seconds, halves away from zero, then writes
// "<minutes>:<two-digit seconds>" with truncating division. A value that is
// not finite, or whose rounded value does not fit a signed 64-bit integer,
// gives "0:00". Any thread.
QString format(double seconds);

} // namespace frondel::TimeText
