/*
 * Checks how a clip card is laid out: how many tag pills fit in two lines, where rows and badges
 * sit, and how a library entry becomes card content. A layout test fills a ClipCardContent, hands
 * it to layoutClipCard with a card rectangle, text metrics and a PillFitter, and compares the
 * returned rectangles and texts with worked numbers. The fitter is also tested alone, because it
 * remembers earlier answers and measured texts. The tables that count pills therefore build a
 * fresh fitter per case, so no answer comes from the case before.
 */
#include "Views/Browser/ClipCardLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace frondel {
namespace {

// Every character 6 wide (badge texts 5), every line 12 high: results do not
// depend on the fonts of the machine.
class FixedMetrics final : public CardTextMetrics
{
public:
    qreal width(const QString &text, CardFont font) const override
    {
        // size() counts UTF-16 units, so the ellipsis is as wide as a letter: "alpha" is 30 wide,
        // or 25 as badge text.
        return text.size() * (font == CardFont::Badge ? 5.0 : 6.0);
    }
    qreal lineHeight(CardFont) const override { return 12; }
    QString elided(const QString &text, CardFont font, Qt::TextElideMode mode, qreal width) const override
    {
        // The parameter hides the method of the same name, hence this->. Text that fits exactly is
        // returned uncut.
        if (this->width(text, font) <= width)
            return text;
        // One character is set aside for the ellipsis. A width of 60 keeps 9 characters, which
        // with the ellipsis fill 60 again; cut in the middle, 5 come from the start and 4 from the
        // end. Below 12 nothing but the ellipsis is left.
        const int keep = std::max(0, int(width / 6) - 1);
        if (mode == Qt::ElideMiddle)
            return text.left((keep + 1) / 2) + QStringLiteral("…") + text.right(keep / 2);
        return text.left(keep) + QStringLiteral("…");
    }
};

QStringList names(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *n : list)
        result.append(QString::fromUtf8(n));
    return result;
}

// Gives the pills ids from 1 in list order and no colour.
QList<TagPill> pillsNamed(const QStringList &list)
{
    QList<TagPill> pills;
    for (int i = 0; i < list.size(); ++i)
        pills.append({i + 1, list[i], std::nullopt});
    return pills;
}

// The pill row as a person would read it: "[badge] alpha beta +2 more / 2 lines".
QString describePillRow(const ClipCardLayout &layout, const ClipCardContent &content)
{
    if (layout.pillRow.isEmpty())
        return QStringLiteral("no row");
    QStringList parts;
    // Lines are told apart by their exact top edge, so badge, pills and marker count as one line
    // only when their tops are equal.
    QSet<qreal> lines;
    if (layout.ratingBadge) {
        parts.append(QStringLiteral("[badge]"));
        lines.insert(layout.ratingBadge->top());
    }
    for (const auto &box : layout.pills) {
        parts.append(content.pills[box.index].name);
        lines.insert(box.rect.top());
        // box.index points into content.pills, so the content must be the one the layout was made
        // from. The margin of 0.01 absorbs floating-point rounding.
        EXPECT_TRUE(layout.pillRow.adjusted(-0.01, -0.01, 0.01, 0.01).contains(box.rect)) << content.pills[box.index].name.toStdString();
    }
    if (!layout.more.text.isEmpty()) {
        parts.append(layout.more.text);
        lines.insert(layout.more.rect.top());
    }
    return parts.join(' ') + QStringLiteral(" / %1 lines").arg(lines.size());
}

TEST(PillFitterTest, CountsThePillsThatFitInTwoLines)
{
    FixedMetrics metrics;
    const QStringList five = names({"alpha", "beta", "gamma", "delta", "epsilon"});
    // An answer of 0 and an answer of every name mean different things: at width 60 with a badge
    // no pill has room beside the marker, while a width that is zero, negative or NaN gives all
    // five names. NaN compares false with any number, so a plain "width <= 0" test would not catch
    // it. A numeric badge takes room by its digits: at 120, one digit leaves 3 pills and eight
    // digits leave 2.
    struct Case
    {
        const char *name;
        QStringList names;
        qint64 rating;
        ScaleSymbol symbol;
        qreal width;
        int expected;
    } cases[] = {
        {"everything fits", five, 0, ScaleSymbol::Star, 200, 5},
        {"three and the marker", five, 0, ScaleSymbol::Star, 120, 3},
        {"one and the marker", five, 0, ScaleSymbol::Star, 60, 1},
        {"badge and marker alone: no pill", five, 3, ScaleSymbol::Star, 60, 0},
        {"numeric badge is measured", five, 3, ScaleSymbol::Number, 120, 3},
        {"a wide numeric badge", five, 12345678, ScaleSymbol::Number, 120, 2},
        {"no names", {}, 4, ScaleSymbol::Star, 120, 0},
        {"zero width answers every name", five, 0, ScaleSymbol::Star, 0, 5},
        {"negative width answers every name", five, 0, ScaleSymbol::Star, -4, 5},
        {"NaN width answers every name", five, 0, ScaleSymbol::Star, std::nan(""), 5},
    };
    for (const Case &c : cases) {
        PillFitter fitter(metrics);
        EXPECT_EQ(fitter.visiblePillCount(c.names, c.rating, c.symbol, c.width), c.expected) << c.name;
    }
}

TEST(PillFitterTest, RepeatedQuestionIsAnsweredFromTheCache)
{
    FixedMetrics metrics;
    PillFitter fitter(metrics);
    const QStringList five = names({"alpha", "beta", "gamma", "delta", "epsilon"});
    ASSERT_EQ(fitter.visiblePillCount(five, 0, ScaleSymbol::Star, 120.2), 3);
    // The count rises with text measurements, so an unchanged count shows that an answer came from
    // memory. 120.2 and 120.9 share the whole width 120 and are one question.
    const int measured = fitter.measureCount();
    EXPECT_GT(measured, 0);
    // Same whole width, rating, symbol and names: nothing is measured again.
    EXPECT_EQ(fitter.visiblePillCount(five, 0, ScaleSymbol::Star, 120.9), 3);
    EXPECT_EQ(fitter.measureCount(), measured);
    // A different symbol is a different question, but the texts are known.
    EXPECT_EQ(fitter.visiblePillCount(five, 0, ScaleSymbol::Heart, 120), 3);
    EXPECT_EQ(fitter.measureCount(), measured);
}

TEST(PillFitterTest, FitsUsesTheFlowLayoutLineBreaks)
{
    // Two items of 40 and the gap between them fit in 83 but not in 82. At 83 the lines are two
    // items and one item; at 82 each item has its own line, and a third line is one too many.
    EXPECT_TRUE(PillFitter::fitsInTwoLines({40, 40, 40}, 83));
    EXPECT_FALSE(PillFitter::fitsInTwoLines({40, 40, 40}, 82));
    // An item wider than the line still takes one line of its own.
    EXPECT_TRUE(PillFitter::fitsInTwoLines({500, 10}, 100));
    EXPECT_FALSE(PillFitter::fitsInTwoLines({500, 500, 10}, 100));
}

TEST(ClipCardLayoutTest, PillRowAtSeveralWidths)
{
    FixedMetrics metrics;
    ClipCardContent content;
    content.title = QStringLiteral("Harbour at dawn");
    content.pills = pillsNamed(names({"alpha", "beta", "gamma", "delta", "epsilon"}));
    struct Case
    {
        // Less 16, the widths 216, 136 and 76 give rows of 200, 120 and 60, the widths
        // PillFitterTest uses, so the rows must show the same 5, 3 and 1 pills, and none at 60
        // with a badge.
        qreal width;
        qint64 rating;
        const char *row;
        int hidden;
    } cases[] = {
        // The pill row is the card width less 16.
        {280, 0, "alpha beta gamma delta epsilon / 1 lines", 0},
        {216, 0, "alpha beta gamma delta epsilon / 2 lines", 0},
        {136, 0, "alpha beta gamma +2 more / 2 lines", 2},
        {76, 0, "alpha +4 more / 2 lines", 4},
        {76, 3, "[badge] +5 more / 2 lines", 5},
        {216, 2, "[badge] alpha beta gamma delta epsilon / 2 lines", 0},
    };
    for (const Case &c : cases) {
        PillFitter fitter(metrics);
        content.rating = c.rating;
        const ClipCardLayout layout = layoutClipCard(content, QRectF(0, 0, c.width, c.width), metrics, fitter);
        EXPECT_EQ(describePillRow(layout, content), QString::fromLatin1(c.row)) << "width " << c.width;
        EXPECT_EQ(layout.hiddenPills, c.hidden) << "width " << c.width;
        // The tooltip names every pill, the hidden ones too.
        EXPECT_EQ(layout.pillRowToolTip, "alpha, beta, gamma, delta, epsilon");
    }
}

TEST(ClipCardLayoutTest, RowsStackFromTheBottom)
{
    FixedMetrics metrics;
    PillFitter fitter(metrics);
    ClipCardContent content;
    content.title = QStringLiteral("A rather long clip name that cannot fit in the row");
    content.isHDR = true;
    content.audioBadge = QStringLiteral("Stereo");
    content.durationSeconds = 65.4;
    content.description = QStringLiteral("Boats leave the harbour while gulls circle above the pier at first light");
    content.highlightBands = {{0.1, 0.5}, {0.9, 0.9}};
    content.pills = pillsNamed(names({"alpha"}));

    // The card starts away from the origin so that a forgotten offset shows up: its bottom is 300,
    // and with 8 of padding on both sides the inner part runs from 18 to 282, 264 wide.
    const ClipCardLayout layout = layoutClipCard(content, QRectF(10, 20, 280, 280), metrics, fitter);
    EXPECT_EQ(layout.card, QRectF(10, 20, 280, 280));

    // Top to bottom: bands, title, description, pills; 7 above the bottom.
    ASSERT_EQ(layout.bands.size(), 2);
    EXPECT_LT(layout.bands[1].track.bottom(), layout.title.rect.top());
    EXPECT_LT(layout.title.rect.bottom(), layout.description.rect.top());
    EXPECT_LT(layout.description.rect.bottom(), layout.pillRow.top());
    EXPECT_DOUBLE_EQ(layout.pillRow.bottom(), 300 - 7);
    EXPECT_DOUBLE_EQ(layout.overlay.top(), layout.bands[0].track.top() - 22);

    // Bands span the inner width; a zero-length highlight is still 3 wide.
    EXPECT_DOUBLE_EQ(layout.bands[0].track.left(), 18);
    EXPECT_DOUBLE_EQ(layout.bands[0].track.width(), 264);
    // Highlight bounds are fractions of the track: 0.1 of 264 is 26.4 from its left edge, and 0.1
    // to 0.5 covers 0.4 of it, 105.6.
    EXPECT_DOUBLE_EQ(layout.bands[0].fill.left(), 18 + 26.4);
    EXPECT_DOUBLE_EQ(layout.bands[0].fill.width(), 105.6);
    EXPECT_DOUBLE_EQ(layout.bands[1].fill.width(), 3);

    // Title row: the name is cut in the middle to leave room for the badges
    // and the duration, which end at the right edge.
    EXPECT_TRUE(layout.title.text.contains(QStringLiteral("…")));
    // The title has 50 characters, 300 wide, so it would be cut even without the badges. A middle
    // cut keeps its beginning.
    EXPECT_TRUE(layout.title.text.startsWith(QStringLiteral("A rather")));
    // ASSERT stops the test here, so the lines below never index a missing badge.
    ASSERT_EQ(layout.formatBadges.size(), 2);
    EXPECT_EQ(layout.formatBadges[0].text, "HDR");
    EXPECT_EQ(layout.formatBadges[1].text, "Stereo");
    // At least 10 stay free between the title and the first badge; 0.001 allows for rounding.
    EXPECT_LE(layout.title.rect.right() + 4 + 6, layout.formatBadges[0].rect.left() + 0.001);
    EXPECT_LT(layout.formatBadges[1].rect.right(), layout.durationIcon.left());
    // 65.4 seconds lose their fraction: one minute and five seconds.
    EXPECT_EQ(layout.duration.text, "1:05");
    EXPECT_DOUBLE_EQ(layout.duration.rect.right(), 10 + 280 - 8);

    // The description is cut at its end.
    EXPECT_TRUE(layout.description.text.endsWith(QStringLiteral("…")));
    EXPECT_TRUE(layout.description.text.startsWith(QStringLiteral("Boats")));
}

TEST(ClipCardLayoutTest, OptionalPartsAreAbsentWithoutTheirData)
{
    FixedMetrics metrics;
    PillFitter fitter(metrics);
    ClipCardContent content;
    content.title = QStringLiteral("clip.mov");
    const ClipCardLayout bare = layoutClipCard(content, QRectF(0, 0, 280, 280), metrics, fitter);
    EXPECT_TRUE(bare.bands.isEmpty());
    EXPECT_TRUE(bare.formatBadges.isEmpty());
    EXPECT_TRUE(bare.duration.text.isEmpty());
    EXPECT_TRUE(bare.description.text.isEmpty());
    EXPECT_TRUE(bare.pillRow.isEmpty());
    EXPECT_FALSE(bare.ratingBadge);
    EXPECT_FALSE(bare.aspectBadge);
    EXPECT_TRUE(bare.statusPills.isEmpty());
    EXPECT_EQ(bare.title.text, "clip.mov");

    content.rating = 3; // a rating alone makes a row with just the badge
    const ClipCardLayout rated = layoutClipCard(content, QRectF(0, 0, 280, 280), metrics, fitter);
    // The badge is optional and is dereferenced below, so the test must stop if it is absent.
    ASSERT_TRUE(rated.ratingBadge);
    EXPECT_TRUE(rated.pills.isEmpty());
    EXPECT_TRUE(rated.more.text.isEmpty());
    EXPECT_DOUBLE_EQ(rated.ratingBadge->width(), 30);
}

TEST(ClipCardLayoutTest, AspectMarkFollowsTheClipsProportions)
{
    FixedMetrics metrics;
    PillFitter fitter(metrics);
    struct Case
    {
        // The longer side of the mark is 16 and the other follows the proportions: 16 × 1080 /
        // 1920 = 9. A square clip gets 16 by 16.
        QSize pixels;
        QSizeF mark;
        const char *tip;
    } cases[] = {
        {QSize(1920, 1080), QSizeF(16, 9), "1920 × 1080"},
        {QSize(1080, 1920), QSizeF(9, 16), "1080 × 1920"},
        {QSize(500, 500), QSizeF(16, 16), "500 × 500"},
    };
    for (const Case &c : cases) {
        ClipCardContent content;
        content.pixelSize = c.pixels;
        const ClipCardLayout layout = layoutClipCard(content, QRectF(0, 0, 280, 280), metrics, fitter);
        ASSERT_TRUE(layout.aspectBadge) << c.tip;
        EXPECT_EQ(layout.aspectBadge->size(), c.mark) << c.tip;
        // The mark sits 6 in from the top and right edges of a card 280 wide.
        EXPECT_DOUBLE_EQ(layout.aspectBadge->right(), 274) << c.tip;
        EXPECT_DOUBLE_EQ(layout.aspectBadge->top(), 6) << c.tip;
        EXPECT_EQ(layout.aspectToolTip, QString::fromUtf8(c.tip));
    }
}

TEST(ClipCardLayoutTest, ContentOfAClip)
{
    LibraryEntry entry;
    entry.clip.id = QStringLiteral("A");
    entry.clip.filename = QStringLiteral("harbour.mov");
    entry.clip.audioChannels = 1;
    entry.clip.width = 1920;
    // One side of 0 is enough to leave out the pixel size, although the width is known.
    entry.clip.height = 0;
    entry.clip.status = QStringLiteral("archive");
    entry.clip.aiState = QStringLiteral("processing");
    ClipCardContent content = ClipCardContent::of(entry, QString(), {}, 0, ScaleSymbol::Star, true);
    EXPECT_EQ(content.title, "harbour.mov"); // no name: the file name
    EXPECT_FALSE(content.audioBadge);         // mono has no badge
    EXPECT_FALSE(content.pixelSize);          // a height of 0 has no mark
    ASSERT_EQ(content.statusPills.size(), 2);
    EXPECT_EQ(content.statusPills[0].text, "Archived");
    // The clip's status pill comes before the one for its AI state.
    EXPECT_EQ(content.statusPills[1].text, "In progress");
    EXPECT_TRUE(content.isSelected);

    entry.clip.name = QStringLiteral("Harbour");
    entry.clip.audioChannels = 6;
    content = ClipCardContent::of(entry, QString(), {}, 0, ScaleSymbol::Star, false);
    EXPECT_EQ(content.title, "Harbour");
    EXPECT_EQ(content.audioBadge, QStringLiteral("5.1"));
}

} // namespace
} // namespace frondel
