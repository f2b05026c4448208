// The dragged tag ids: written as a bare JSON array, read back only from
// exactly that form.
#include "Support/PasteboardTypes.h"

#include <gtest/gtest.h>

namespace frondel {
namespace {

TEST(PasteboardTypesTest, TagIdsAreABareJsonArrayOfWholeNumbers)
{
    EXPECT_EQ(PasteboardTypes::tagIdsJson({1, 2, 3}), QByteArray("[1,2,3]"));
    EXPECT_EQ(PasteboardTypes::tagIdsJson({}), QByteArray("[]"));
    EXPECT_EQ(PasteboardTypes::tagIdsJson({9223372036854775807LL}), QByteArray("[9223372036854775807]"));

    struct Case
    {
        const char *bytes;
        std::optional<QList<qint64>> expected;
    };
    const Case cases[] = {
        {"[1,2,3]", QList<qint64>{1, 2, 3}},
        {" [ 7 , -2 ] ", QList<qint64>{7, -2}},
        {"[]", QList<qint64>{}},
        {"[9223372036854775807]", QList<qint64>{9223372036854775807LL}},
        {"[9223372036854775808]", std::nullopt}, // beyond 64 bits
        {"[1.5]", std::nullopt},
        {"[1e3]", std::nullopt},
        {"[\"1\"]", std::nullopt},
        {"[[1]]", std::nullopt},
        {"{\"ids\":[1]}", std::nullopt},
        {"1", std::nullopt},
        {"[1,]", std::nullopt},
        {"[1] [2]", std::nullopt},
        {"", std::nullopt},
        {"[1,2", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PasteboardTypes::tagIds(QByteArray(c.bytes)), c.expected) << c.bytes;
    // Bytes after a NUL are not ignored.
    EXPECT_EQ(PasteboardTypes::tagIds(QByteArray("[1]\0[2]", 7)), std::nullopt);
}

} // namespace
} // namespace frondel
