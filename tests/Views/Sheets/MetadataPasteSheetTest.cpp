// The metadata paste sheet: every row checked at first, what each row says,
// which change ids Paste hands over, Return and Escape, and the list's
// height.
#include "Harness/TestEnvironment.h"
#include "Views/Sheets/MetadataPasteSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

class MetadataPasteSheetTest : public ::testing::Test
{
protected:
    // Builds three fixed rows that cover the cases a row can show: a long old value, no old value,
    // and a short one. Extra rows are added behind them, so changes[2] is the Mood row whatever
    // the number.
    MetadataPasteRequest request(int extraRows = 0)
    {
        MetadataPasteRequest r;
        r.sourceName = QStringLiteral("Sunset");
        r.targetName = QStringLiteral("3 clips");
        r.changes = {
            {QStringLiteral("description"), MetadataFieldChange::Target::description(), QStringLiteral("Description"),
             QStringLiteral("“%1…” and 2 more").arg(QString(40, QLatin1Char('w')))},
            {QStringLiteral("field-4"), MetadataFieldChange::Target::field(4), QStringLiteral("Rating"), std::nullopt},
            {QStringLiteral("field-7"), MetadataFieldChange::Target::field(7), QStringLiteral("Mood"),
             QStringLiteral("Mood: calm")},
        };
        for (int i = 0; i < extraRows; ++i) {
            // The extra ids start at field-100, which keeps them clear of field-4 and field-7
            // however many rows are asked for.
            r.changes.append({QStringLiteral("field-%1").arg(100 + i), MetadataFieldChange::Target::field(100 + i),
                              QStringLiteral("Property %1").arg(i), std::nullopt});
        }
        // A QSet has no fixed order, so the ids are sorted before they are joined. The callback
        // captures the fixture, which must outlive the sheet.
        r.apply = [this](const QSet<QString> &ids) {
            QStringList sorted(ids.begin(), ids.end());
            sorted.sort();
            applied << sorted.join(QLatin1Char(','));
        };
        return r;
    }
    // The sheet is shown at once, since the tests send it keys and measure its laid-out parts.
    // Each dismissal raises the fixture's counter, whichever sheet it came from.
    std::unique_ptr<MetadataPasteSheet> makeSheet(int extraRows = 0)
    {
        auto sheet = std::make_unique<MetadataPasteSheet>(request(extraRows), [this] { ++dismissed; });
        sheet->show();
        return sheet;
    }
    // Every row has a label named "detail", so the search starts from the parent of the row's
    // check box and not from the sheet.
    static QString detailOf(MetadataPasteSheet &sheet, const QString &id)
    {
        return sheet.checkBox(id)->parentWidget()->findChild<QLabel *>(QStringLiteral("detail"))->text();
    }

    // One entry for each Paste, with its ids joined by commas. An empty list means that nothing
    // was written at all, which differs from a Paste with no ids.
    QStringList applied;
    int dismissed = 0;
};

TEST_F(MetadataPasteSheetTest, ShowsTheRequestWithEveryRowChecked)
{
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->width(), MetadataPasteSheet::kWidth);
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Paste metadata from “Sunset”"));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("explanation"))->text(),
              QStringLiteral("Onto 3 clips. Checked fields are written; unchecked ones keep what they have."));
    for (const QString &id : {QStringLiteral("description"), QStringLiteral("field-4"), QStringLiteral("field-7")})
        EXPECT_TRUE(sheet->checkBox(id)->isChecked()) << id.toStdString();
    EXPECT_EQ(sheet->checkBox(QStringLiteral("field-4"))->text(), QStringLiteral("Rating"));
    // The Rating row carries no old value, and the sheet says so in words instead of leaving the
    // line blank.
    EXPECT_EQ(detailOf(*sheet, QStringLiteral("field-4")), QStringLiteral("currently empty"));
    EXPECT_EQ(detailOf(*sheet, QStringLiteral("field-7")), QStringLiteral("replaces Mood: calm"));
    // Only the start is compared, because the old value is long and may be cut to fit the row.
    EXPECT_TRUE(detailOf(*sheet, QStringLiteral("description")).startsWith(QStringLiteral("replaces “www")));

    // Paste at once writes every change.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(applied, QStringList{QStringLiteral("description,field-4,field-7")});
    // Pasting also closes the sheet, through the same callback that Cancel uses.
    EXPECT_EQ(dismissed, 1);
}

TEST_F(MetadataPasteSheetTest, OnlyCheckedRowsArePastedAndNothingCheckedDisablesPaste)
{
    auto sheet = makeSheet();
    // The click goes through the box and is read from the sheet; the next pair goes the other way
    // round. Together they show that the two stay in step.
    sheet->checkBox(QStringLiteral("field-4"))->click();
    EXPECT_FALSE(sheet->isChecked(QStringLiteral("field-4")));
    sheet->setChecked(QStringLiteral("description"), false);
    EXPECT_FALSE(sheet->checkBox(QStringLiteral("description"))->isChecked());
    // One row, field-7, is still checked, and that is enough for Paste.
    EXPECT_TRUE(sheet->pasteButton()->isEnabled());
    sheet->setChecked(QStringLiteral("field-7"), false);
    EXPECT_FALSE(sheet->pasteButton()->isEnabled());
    // Return must respect the disabled button: it neither writes an empty set nor closes the
    // sheet.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(dismissed, 0);

    sheet->setChecked(QStringLiteral("field-7"), true);
    // click() does nothing on a disabled button, so the entry below also proves that checking a
    // row enabled Paste again.
    sheet->pasteButton()->click();
    EXPECT_EQ(applied, QStringList{QStringLiteral("field-7")});
    EXPECT_EQ(dismissed, 1);
}

TEST_F(MetadataPasteSheetTest, CancelAndEscapeWriteNothing)
{
    auto cancelled = makeSheet();
    cancelled->cancelButton()->click();
    auto escaped = makeSheet();
    QTest::keyClick(escaped.get(), Qt::Key_Escape);
    EXPECT_TRUE(applied.isEmpty());
    // One dismissal from each of the two sheets, since they share the counter.
    EXPECT_EQ(dismissed, 2);
}

TEST_F(MetadataPasteSheetTest, ManyRowsScrollInsideAListOfBoundedHeight)
{
    auto few = makeSheet();
    auto many = makeSheet(40);
    // Three rows stay below the limit, so the list is only as tall as it needs to be. The other
    // sheet has 43 rows and stops exactly at the limit.
    EXPECT_LT(few->list()->height(), MetadataPasteSheet::kMaximumListHeight);
    EXPECT_EQ(many->list()->height(), MetadataPasteSheet::kMaximumListHeight);
    // The content is taller than the visible part, so the rows beyond it are reached by scrolling
    // and are not squeezed together.
    EXPECT_GT(many->list()->widget()->height(), many->list()->viewport()->height());
    EXPECT_TRUE(many->pasteButton()->isVisible());
}

// A paste onto a whole library replaces a text property's values on every
// clip: its row joins tens of thousands of them. The sheet shows two lines
// of them at once, and their head as the tooltip.
TEST_F(MetadataPasteSheetTest, AValueOfAWholeLibrarysClipsShowsTwoLinesOfItsHead)
{
    QStringList values;
    // Padding to five digits makes every value 11 letters long. With the separators the joined
    // text comes to 20000 × 11 + 19999 × 2 = 259998 letters.
    for (int i = 0; i < 20000; ++i)
        values << QStringLiteral("value %1").arg(i, 5, 10, QLatin1Char('0'));
    const QString joined = values.join(QStringLiteral(", "));
    MetadataPasteRequest big = request();
    big.changes[2].replaces = joined;
    MetadataPasteSheet sheet(big, [] {});
    sheet.show();

    const auto *detail = sheet.checkBox(QStringLiteral("field-7"))->parentWidget()->findChild<QLabel *>(
        QStringLiteral("detail"));
    const QString shown = detail->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("replaces value 00000, value 00001, "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    const QFontMetrics metrics(detail->font());
    // The text wraps inside the label's margins, so they are taken off before the wrapped height
    // is measured.
    const int width = detail->width() - detail->contentsMargins().left() - detail->contentsMargins().right();
    // The limit of 2.5 line spacings lets two lines pass and fails three. The measuring rectangle
    // is far taller than that, so it does not hide an overflow.
    EXPECT_LT(metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height(),
              2.5 * metrics.lineSpacing());
    // No more of the head is cut than the last letters that would not fit.
    EXPECT_GT(shown.size(), 60);
    // The prefix "replaces " takes 9 letters of the limit, and the value gets the rest. The
    // ellipsis comes on top of the limit.
    EXPECT_EQ(detail->toolTip(), QStringLiteral("replaces ") + joined.left(MetadataPasteSheet::kMostToolTipLetters
                                                                            - QStringLiteral("replaces ").size())
                                     + QStringLiteral("…"));
}

} // namespace
} // namespace frondel
