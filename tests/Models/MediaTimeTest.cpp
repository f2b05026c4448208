/*
 * Pins a time type that counts whole ticks over a timescale and has special values for an invalid
 * time and both infinities. The tests go from conversion of seconds, through arithmetic and
 * ordering with the special values, to mixed timescales, overflow and ranges.
 */
#include "Models/MediaTime.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace frondel;

TEST(MediaTime, FromSecondsRoundsToTheNearestTick)
{
    // Seconds are multiplied by 600 and rounded: 1/30 gives 20 ticks, and 0.00249 gives 1.494,
    // hence 1.
    const struct
    {
        double seconds;
        qint64 ticks;
    } cases[] = {
        {0, 0},       {1, 600},       {2.5, 1500},     {1.0 / 30, 20},
        {0.0025, 2},  {-0.0025, -2},  // half a tick: away from zero
        {0.00249, 1}, {-1.5, -900},
    };
    for (const auto &row : cases) {
        const MediaTime t = MediaTime::fromSeconds(row.seconds);
        EXPECT_TRUE(t.isNumeric());
        EXPECT_EQ(t.value, row.ticks) << row.seconds;
        EXPECT_EQ(t.timescale, 600);
    }
    EXPECT_EQ(MediaTime::fromSeconds(2.5).seconds(), 2.5);
    EXPECT_EQ(MediaTime::fromSeconds(1.2345).milliseconds(), 1235); // 741 ticks = 1.235 s
}

TEST(MediaTime, NotANumberAndInfinitiesSurvive)
{
    const MediaTime nan = MediaTime::fromSeconds(std::nan(""));
    EXPECT_FALSE(nan.isValid());
    EXPECT_TRUE(std::isnan(nan.seconds()));
    const MediaTime inf = MediaTime::fromSeconds(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(inf.isValid());
    EXPECT_FALSE(inf.isNumeric());
    EXPECT_TRUE(std::isinf(inf.seconds()));
    // The input is finite, but its tick count doesn't fit 64 bits, so it becomes an infinity
    // instead of wrapping round.
    EXPECT_EQ(MediaTime::fromSeconds(1e300), MediaTime::positiveInfinity());
    EXPECT_EQ(MediaTime::fromSeconds(-1e300), MediaTime::negativeInfinity());

    // An invalid operand makes the sum invalid, and so do opposite infinities. A finite operand
    // leaves an infinity unchanged.
    EXPECT_FALSE((nan + MediaTime::fromSeconds(1)).isValid());
    EXPECT_FALSE((MediaTime::positiveInfinity() + MediaTime::negativeInfinity()).isValid());
    EXPECT_EQ(MediaTime::positiveInfinity() - MediaTime::fromSeconds(5), MediaTime::positiveInfinity());
    EXPECT_TRUE(MediaTime::negativeInfinity() < MediaTime::fromSeconds(-1e9));
    EXPECT_TRUE(MediaTime::fromSeconds(1e9) < MediaTime::positiveInfinity());
    // An invalid time is neither before nor after zero, yet it equals invalid(), unlike a
    // floating-point NaN, which doesn't equal itself.
    EXPECT_FALSE(nan < MediaTime::zero());
    EXPECT_FALSE(MediaTime::zero() < nan);
    EXPECT_EQ(nan, MediaTime::invalid());
}

TEST(MediaTime, CompareAndAddAcrossTimescales)
{
    const MediaTime a{1, 30};   // 1/30 s
    const MediaTime b{20, 600}; // 1/30 s
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a < b || b < a);
    const MediaTime sum = a + b;
    EXPECT_EQ(sum, MediaTime::fromSeconds(2.0 / 30));
    // The sum takes the finer timescale: 1/30 becomes 20/600, and 20 + 20 gives 40 ticks.
    EXPECT_EQ(sum.timescale, 600);
    EXPECT_EQ((MediaTime{1, 1000}.convertedTo(600).value), 1); // 0.6 ticks -> 1
    // Adding 600 ticks to the largest count would overflow, so the sum becomes positive infinity.
    const MediaTime largest{std::numeric_limits<qint64>::max(), 600};
    EXPECT_EQ(largest + MediaTime::fromSeconds(1), MediaTime::positiveInfinity());

    const MediaTimeRange range = MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(1.5), MediaTime::fromSeconds(4));
    EXPECT_EQ(range.duration, MediaTime::fromSeconds(2.5));
    EXPECT_EQ(range.end(), MediaTime::fromSeconds(4));
    EXPECT_TRUE(range.isValid());
    // An end before the start is accepted without an error, but the range reports itself as
    // invalid.
    EXPECT_FALSE(MediaTimeRange::fromStartEnd(MediaTime::fromSeconds(4), MediaTime::fromSeconds(1)).isValid());
}
