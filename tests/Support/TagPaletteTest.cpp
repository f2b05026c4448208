/*
 * Parses stored tag colour text into an optional QColor and checks that the built-in swatches
 * survive the same parser. Both tests go through TagPalette::color(), the first with odd and
 * broken text, the second with each swatch's own stored text.
 */
#include "Support/TagPalette.h"

#include <gtest/gtest.h>

namespace frondel {
namespace {

// QColor names are lower case, so the text is raised to match the expected values. HexRgb leaves
// out alpha.
QString describe(const std::optional<QColor> &c)
{
    return c ? c->name(QColor::HexRgb).toUpper() : QStringLiteral("none");
}

TEST(TagPalette, ReadsStoredColourText)
{
    struct Case
    {
        std::optional<QString> text;
        const char *expected;
    };
    const Case cases[] = {
        {std::nullopt, "none"},
        {QStringLiteral("#FF3B30"), "#FF3B30"},
        {QStringLiteral("ff3b30"), "#FF3B30"}, // no "#", lower case
        {QStringLiteral("#FFF"), "none"},      // three digits
        {QStringLiteral("#FF3B300"), "none"},  // seven
        {QStringLiteral("ghijkl"), "none"},    // no hex digit at all
        {QStringLiteral("ABCDEG"), "#0ABCDE"}, // read as far as the G
        {QStringLiteral("##12345"), "none"},   // only one "#" is dropped
        {QStringLiteral("0x12AB"), "#0012AB"}, // scanner prefix
        {QStringLiteral("0xZZZZ"), "#000000"}, // "0x" without digits: the 0 alone
        {QStringLiteral("  12AB"), "#0012AB"}, // leading white space skipped
        {QStringLiteral("#00000F"), "#00000F"},
        {QString(), "none"},
        {QStringLiteral("#"), "none"},
    };
    // Six characters must remain after one leading "#" is dropped, and then the longest hex prefix
    // counts. "ABCDEG" stops at the G, leaving ABCDE, which pads to #0ABCDE.
    for (const Case &c : cases)
        EXPECT_EQ(describe(TagPalette::color(c.text)), QString::fromLatin1(c.expected))
            << "text " << (c.text ? c.text->toStdString() : std::string("<missing>"));
}

TEST(TagPalette, EverySwatchReadsAsItsOwnColour)
{
    const auto &swatches = TagPalette::swatches();
    // A fatal check, because first() and last() need a non-empty list.
    ASSERT_EQ(swatches.size(), 11);
    EXPECT_EQ(swatches.first().name, QStringLiteral("Red"));
    EXPECT_EQ(swatches.last().name, QStringLiteral("Gray"));
    for (const auto &swatch : swatches) {
        const auto colour = TagPalette::color(swatch.color);
        ASSERT_TRUE(colour) << swatch.name.toStdString();
        // This holds only if swatches are stored in upper case with a leading "#".
        EXPECT_EQ(colour->name().toUpper(), swatch.color);
        EXPECT_EQ(colour->alpha(), 255);
    }
}

} // namespace
} // namespace frondel
