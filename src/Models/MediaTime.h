#pragma once
// MediaTime: an exact media time, `value` ticks of 1/`timescale` seconds,
// with an invalid state and the two infinities so "not a number" and "not
// finite" checks survive arithmetic. The preferred timescale is 600, which
// divides evenly by the common frame rates (24, 25, 30, 50, 60). FFmpeg
// converts through AVRational{1, timescale}; the player takes milliseconds.
// MediaTimeRange is a start and a duration.
//
// A default-constructed MediaTime is zero (a valid time). Pure values.
#include <QtGlobal>
#include <cmath>

namespace frondel {

struct MediaTime
{
    enum class State : quint8 { Numeric, Invalid, PositiveInfinity, NegativeInfinity };
    static constexpr qint32 kPreferredTimescale = 600;

    qint64 value = 0;
    qint32 timescale = kPreferredTimescale; // > 0 for a numeric time
    State state = State::Numeric;

    static MediaTime zero() { return {}; }
    static MediaTime invalid() { return {0, kPreferredTimescale, State::Invalid}; }
    static MediaTime positiveInfinity() { return {0, kPreferredTimescale, State::PositiveInfinity}; }
    static MediaTime negativeInfinity() { return {0, kPreferredTimescale, State::NegativeInfinity}; }
    // `seconds` to the nearest tick of `timescale`, halves away from zero.
    // NaN gives invalid, ±infinity (or a value beyond the tick range) the
    // matching infinity.
    static MediaTime fromSeconds(double seconds, qint32 timescale = kPreferredTimescale);

    bool isValid() const { return state != State::Invalid && (state != State::Numeric || timescale > 0); }
    bool isNumeric() const { return state == State::Numeric && timescale > 0; }
    bool isInfinite() const { return state == State::PositiveInfinity || state == State::NegativeInfinity; }

    // Seconds as a double: NaN when invalid, ±infinity for the infinities.
    double seconds() const;
    // Rounded to whole milliseconds, halves away from zero (for the player);
    // 0 for a time that is not numeric.
    qint64 milliseconds() const;
    // The same time in another timescale, to the nearest tick (halves away
    // from zero). Non-numeric times keep their state.
    MediaTime convertedTo(qint32 timescale) const;

    // Numeric times compare by value whatever their timescales; -inf is below
    // and +inf above every numeric time; invalid equals only invalid and is
    // unordered (every ordering comparison with it is false).
    friend bool operator==(const MediaTime &a, const MediaTime &b);
    friend bool operator!=(const MediaTime &a, const MediaTime &b) { return !(a == b); }
    friend bool operator<(const MediaTime &a, const MediaTime &b);
    friend bool operator>(const MediaTime &a, const MediaTime &b) { return b < a; }
    friend bool operator<=(const MediaTime &a, const MediaTime &b) { return a < b || a == b; }
    friend bool operator>=(const MediaTime &a, const MediaTime &b) { return b < a || a == b; }

    // Exact when both share a timescale; otherwise in the finer of the two
    // (rounded). Invalid in, invalid out; +inf + -inf is invalid; results
    // beyond the tick range become the matching infinity.
    friend MediaTime operator+(const MediaTime &a, const MediaTime &b);
    friend MediaTime operator-(const MediaTime &a, const MediaTime &b);
    MediaTime operator-() const;
};

struct MediaTimeRange
{
    MediaTime start;
    MediaTime duration;

    static MediaTimeRange fromStartEnd(const MediaTime &start, const MediaTime &end) { return {start, end - start}; }
    MediaTime end() const { return start + duration; }
    bool isValid() const { return start.isValid() && duration.isValid() && !(duration < MediaTime::zero()); }
    bool isEmpty() const { return duration == MediaTime::zero(); }

    friend bool operator==(const MediaTimeRange &a, const MediaTimeRange &b)
    {
        return a.start == b.start && a.duration == b.duration;
    }
    friend bool operator!=(const MediaTimeRange &a, const MediaTimeRange &b) { return !(a == b); }
};

} // namespace frondel
