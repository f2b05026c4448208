#include "Support/TimeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace frondel {
namespace {

TEST(TimeText, FormatsMinutesAndSeconds)
{
    struct Case
    {
        double seconds;
        const char *expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, "0:00"},
        {59.4, "0:59"},
        {59.5, "1:00"}, // halves round away from zero
        {2.5, "0:03"},
        {600, "10:00"},
        {62 * 60 + 5, "62:05"}, // minutes never fold into hours
        {-0.4, "0:00"},
        {-2.5, "0:-3"}, // truncating division keeps the sign per part
        {-65, "-1:-5"},
        {9.2e18, "153333333333333333:20"}, // beyond 32-bit minutes
        {std::nan(""), "0:00"},
        {inf, "0:00"},
        {-inf, "0:00"},
        {9.3e18, "0:00"}, // rounds past the 64-bit range
        {-9.3e18, "0:00"},
        {std::numeric_limits<double>::max(), "0:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeText::format(c.seconds), QString::fromLatin1(c.expected)) << "seconds " << c.seconds;
}

} // namespace
} // namespace frondel
