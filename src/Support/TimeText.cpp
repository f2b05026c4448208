#include "Support/TimeText.h"

#include <cmath>
#include <cstdint>

namespace frondel::TimeText {

QString format(double seconds)
{
    // std::round rounds halves away from zero. 2^63 is exactly representable
    // as a double; anything at or beyond it (or NaN) would make the cast
    // below undefined.
    const double rounded = std::round(seconds);
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(rounded) || rounded >= kLimit || rounded < -kLimit)
        return QStringLiteral("0:00");
    const qint64 n = static_cast<qint64>(rounded);
    // Negative values (never shown for a real time) keep the sign of each
    // part as the truncating division gives it: -65 gives "-1:-5".
    return QStringLiteral("%1:%2").arg(n / 60).arg(n % 60, 2, 10, QLatin1Char('0'));
}

} // namespace frondel::TimeText
