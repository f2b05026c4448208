#include "Support/ByteCountText.h"

#include <gtest/gtest.h>

namespace frondel {
namespace {

TEST(ByteCountText, ReadsAsDecimalUnitsWithTheirOwnPrecision)
{
    struct Case
    {
        qint64 bytes;
        const char *expected;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},           // kilobytes are whole
        {999'499, "999 KB"},
        {999'999, "1 MB"},        // rounding up moves to the next unit
        {1'000'000, "1 MB"},
        {1'260'000, "1.3 MB"},    // one decimal for megabytes
        {12'340'000, "12.3 MB"},
        {2'000'000'000, "2 GB"},  // trailing zeros dropped
        {2'340'000'000, "2.34 GB"},
        {2'306'000'000, "2.31 GB"},
        {1'500'000'000'000, "1.5 TB"},
        {-1500, "-2 KB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ByteCountText::format(c.bytes), QString::fromLatin1(c.expected)) << c.bytes;
}

} // namespace
} // namespace frondel
