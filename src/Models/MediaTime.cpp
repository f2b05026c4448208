/*
 * Implements rounding, conversion, comparison and arithmetic for tick-based times. Intermediate
 * results are 128 bits wide, so a 64-bit tick count times a 32-bit timescale cannot overflow;
 * fromWide() then narrows sums and conversions, turning values out of range into infinities.
 * Operators settle invalid and infinite operands before they touch ticks, since those states carry
 * no meaningful value.
 */
#include "Models/MediaTime.h"

#include <cmath>
#include <limits>

namespace frondel {

namespace {

using Wide = __int128;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// numerator / denominator rounded to the nearest integer, halves away from
// zero (denominator > 0).
Wide roundedDivide(Wide numerator, Wide denominator)
{
    const Wide half = denominator / 2;
    // Only an even denominator can leave an exact half. 5/2 has remainder 1, which reaches the
    // half of 1, and gives 3; 4/3 also has remainder 1, but must exceed the half and stays 1.
    const bool exactHalfMatters = denominator % 2 == 0;
    Wide q = numerator / denominator;
    Wide r = numerator % denominator;
    // Division truncates toward zero and the remainder takes the numerator's sign, so its size is
    // compared: -5/2 starts as -2 and ends as -3.
    if (r < 0)
        r = -r;
    const bool roundAway = exactHalfMatters ? r >= half : r > half;
    if (roundAway)
        q += numerator < 0 ? -1 : 1;
    return q;
}

MediaTime fromWide(Wide value, qint32 timescale)
{
    if (value > Wide(kMax))
        return MediaTime::positiveInfinity();
    if (value < Wide(kMin))
        return MediaTime::negativeInfinity();
    return {qint64(value), timescale, MediaTime::State::Numeric};
}

// -1 for -inf, +1 for +inf, 0 otherwise.
int infinitySign(const MediaTime &t)
{
    if (t.state == MediaTime::State::PositiveInfinity)
        return 1;
    if (t.state == MediaTime::State::NegativeInfinity)
        return -1;
    return 0;
}

// `sign` is 1 for a sum and -1 for a difference.
MediaTime add(const MediaTime &a, const MediaTime &b, int sign)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    const int ia = infinitySign(a);
    // Applying the sign here makes +inf minus +inf a clash of opposite infinities, which is
    // invalid.
    const int ib = infinitySign(b) * sign;
    if (ia != 0 || ib != 0) {
        if (ia != 0 && ib != 0 && ia != ib)
            return MediaTime::invalid();
        return (ia != 0 ? ia : ib) > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
    }
    if (a.timescale == b.timescale)
        return fromWide(Wide(a.value) + Wide(sign) * Wide(b.value), a.timescale);
    // The larger timescale has the finer ticks. Adding 1/24 to 1/600 turns the first into 25 ticks
    // of 600, and the sum is 26/600.
    const qint32 timescale = std::max(a.timescale, b.timescale);
    const Wide av = roundedDivide(Wide(a.value) * timescale, a.timescale);
    const Wide bv = roundedDivide(Wide(b.value) * timescale, b.timescale);
    return fromWide(av + Wide(sign) * bv, timescale);
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, qint32 timescale)
{
    if (std::isnan(seconds) || timescale <= 0)
        return invalid();
    if (std::isinf(seconds))
        return seconds > 0 ? positiveInfinity() : negativeInfinity();
    const double ticks = std::round(seconds * double(timescale)); // halves away from zero
    if (ticks >= 9223372036854775808.0)
        return positiveInfinity();
    // Strictly below, because -2^63 itself fits in qint64, whereas +2^63 above does not.
    if (ticks < -9223372036854775808.0)
        return negativeInfinity();
    return {qint64(ticks), timescale, State::Numeric};
}

double MediaTime::seconds() const
{
    switch (state) {
    case State::Invalid:
        return std::numeric_limits<double>::quiet_NaN();
    case State::PositiveInfinity:
        return std::numeric_limits<double>::infinity();
    case State::NegativeInfinity:
        return -std::numeric_limits<double>::infinity();
    case State::Numeric:
        break;
    }
    if (timescale <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    return double(value) / double(timescale);
}

qint64 MediaTime::milliseconds() const
{
    if (!isNumeric())
        return 0;
    // One tick of 1/600 is 1000/600 ms and rounds to 2. Results outside qint64 are clamped below,
    // as a plain integer has no infinity.
    const Wide ms = roundedDivide(Wide(value) * 1000, timescale);
    if (ms > Wide(kMax))
        return kMax;
    if (ms < Wide(kMin))
        return kMin;
    return qint64(ms);
}

MediaTime MediaTime::convertedTo(qint32 newTimescale) const
{
    if (!isNumeric())
        return {value, newTimescale, state};
    if (newTimescale <= 0)
        return invalid();
    if (newTimescale == timescale)
        return *this;
    return fromWide(roundedDivide(Wide(value) * newTimescale, timescale), newTimescale);
}

bool operator==(const MediaTime &a, const MediaTime &b)
{
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && !b.isValid();
    if (a.isInfinite() || b.isInfinite())
        return a.state == b.state;
    // Cross-multiplying avoids rounding: 12/24 equals 300/600 because both products are 7200.
    return Wide(a.value) * b.timescale == Wide(b.value) * a.timescale;
}

bool operator<(const MediaTime &a, const MediaTime &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const int ia = infinitySign(a);
    const int ib = infinitySign(b);
    // The signs order -inf, numeric and +inf as -1, 0 and 1; equal infinities are not less than
    // each other.
    if (ia != 0 || ib != 0)
        return ia < ib;
    // Cross-multiplying keeps the order only because both timescales are positive, which isValid()
    // has ensured.
    return Wide(a.value) * b.timescale < Wide(b.value) * a.timescale;
}

MediaTime operator+(const MediaTime &a, const MediaTime &b)
{
    return add(a, b, 1);
}

MediaTime operator-(const MediaTime &a, const MediaTime &b)
{
    // Passing the sign instead of negating b keeps a b at the lowest tick value exact, where unary
    // minus would give infinity.
    return add(a, b, -1);
}

MediaTime MediaTime::operator-() const
{
    switch (state) {
    case State::PositiveInfinity:
        return negativeInfinity();
    case State::NegativeInfinity:
        return positiveInfinity();
    case State::Invalid:
        return invalid();
    case State::Numeric:
        break;
    }
    // Negated in the wide type because the lowest qint64 has no positive counterpart; it becomes
    // positive infinity.
    return fromWide(-Wide(value), timescale);
}

} // namespace frondel
