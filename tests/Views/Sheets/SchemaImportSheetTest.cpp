// The import preview sheet, offscreen: the pills and texts of the changes
// face, "OK" on a file that matches, the problems face with its locations,
// the clipboard text, and a file of 200,000 tags listed through the model.
#include "Views/Common/ChangePill.h"
#include "Views/Sheets/SchemaImportList.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using PropertySchemaImport::OptionChange;
using PropertySchemaImport::PropertyChange;
using PropertySchemaImport::Summary;

// Feeds the sheet hand-made previews, so no library or file takes part in these tests. A summary
// leads to the list of changes, or to the matching message when nothing in it changed; no summary
// together with problems leads to the problems face. The helpers below build the summary's entries
// and read back what the sheet shows as plain text, so that a whole face can be compared as one
// string.
SchemaImportSheet::Preview previewWith(std::optional<Summary> summary, QStringList problems = {})
{
    SchemaImportSheet::Preview preview;
    preview.fileName = QStringLiteral("properties.jsonc");
    preview.document = PropertySchemaDocument{};
    preview.summary = std::move(summary);
    preview.problems = std::move(problems);
    return preview;
}

// The id is derived from the name, so two properties of one name in a summary would share an id.
PropertyChange property(const QString &name, PropertyChange::Kind kind, FieldType type = FieldType::MultiSelect)
{
    PropertyChange p;
    p.id = QStringLiteral("p-") + name;
    p.name = name;
    p.kind = kind;
    p.type = type;
    return p;
}

// What the detail means depends on the kind: for a merged tag it is the target, as in "Mood:
// Calm", and for a moved one the property it came from.
OptionChange option(const QString &name, OptionChange::Kind kind, const QString &detail = QString())
{
    OptionChange o;
    o.id = QStringLiteral("o-") + name;
    o.name = name;
    o.kind = kind;
    o.kindDetail = detail;
    return o;
}

// Texts come in the order of the sheet's child widgets, which the joined strings in the tests rely
// on. A sheet without pills gives an empty list.
QStringList pillTexts(const QWidget &sheet)
{
    QStringList texts;
    for (const ChangePill *pill : sheet.findChildren<ChangePill *>(QStringLiteral("countPill")))
        texts << pill->text();
    return texts;
}

// A missing label gives a marker text, so the comparison fails with a readable message instead of
// a null pointer crash.
QString textOf(const QWidget &sheet, const QString &name)
{
    const QLabel *l = sheet.findChild<QLabel *>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

// The list as the model gives it, one row per line.
QString listed(const SchemaImportSheet &sheet)
{
    // The matching face has no list at all, so the pointer has to be checked first.
    if (!sheet.list())
        return QStringLiteral("<no list>");
    const SchemaImportListModel &model = *sheet.list()->listModel();
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.rowText(row);
    return rows.join(QLatin1Char('\n'));
}

TEST(SchemaImportSheetTest, ChangesFaceCountsAndWarns)
{
    Summary s;
    // The property carries its new name, Feel, with the old one beside it; the row shows both.
    PropertyChange mood = property(QStringLiteral("Feel"), PropertyChange::Kind::Changed);
    mood.oldName = QStringLiteral("Mood");
    mood.notes = {QStringLiteral("multiSelect → singleSelect"), QStringLiteral("description")};
    mood.description = QStringLiteral("New.");
    mood.oldDescription = QStringLiteral("Old.");
    mood.options = {option(QStringLiteral("Happy"), OptionChange::Kind::Merged, QStringLiteral("Mood: Calm")),
                    option(QStringLiteral("Tense"), OptionChange::Kind::Deleted),
                    option(QStringLiteral("Park"), OptionChange::Kind::Added)};
    mood.options[0].color = QStringLiteral("#FF9500");
    mood.options[2].color = QStringLiteral("red"); // unreadable: a hollow dot
    // Unchanged tags are given as a number alone and share one closing row.
    mood.unchangedOptions = 1;
    s.properties = {mood, property(QStringLiteral("Client"), PropertyChange::Kind::Added),
                    property(QStringLiteral("Drone"), PropertyChange::Kind::Deleted, FieldType::Boolean)};
    // Set by hand: the sheet words this number and the test doesn't derive it from the deletes
    // above.
    s.lostAssignments = 3;
    int imported = 0;
    // The callback stands in for the import, so the count tells whether and how often the button
    // asked for it.
    SchemaImportSheet sheet(previewWith(s), [&] { ++imported; });
    sheet.layout()->activate(); // the sheet's size as shown
    EXPECT_EQ(sheet.width(), SchemaImportSheet::kWidth);
    EXPECT_EQ(textOf(sheet, QStringLiteral("title")).toStdString(), "Import “properties.jsonc”");
    // Properties and tags are counted together. New are Client and Park; changed is Mood; removed
    // are Drone, the deleted Tense and the merged Happy, since a merged tag goes away too.
    EXPECT_EQ(pillTexts(sheet).join(QLatin1Char('|')).toStdString(), "+2 new|1 changed|−3 removed");
    EXPECT_EQ(textOf(sheet, QStringLiteral("lostText")).toStdString(),
              "3 tag assignments or values will be removed by the deletes.");
    // The type change is named in the heading row, while the "description" note is left out of it.
    EXPECT_EQ(listed(sheet).toStdString(), "Multi-select Mood → Feel (multiSelect → singleSelect) [Changed]\n"
                                           "  tag Happy (→ Mood: Calm) [Merged]\n"
                                           "  tag Tense [Deleted]\n"
                                           "  tag Park [New]\n"
                                           "  1 tag unchanged\n"
                                           "Multi-select Client [New]\n"
                                           "Yes / No Drone [Deleted]");
    // Each card's rows open and close it once, and the merged and deleted
    // tags are struck; "red" is no colour the palette reads: a hollow dot.
    const SchemaImportListModel &model = *sheet.list()->listModel();
    // Three strings collect one mark per row, so a wrong row shows by its place. Row 0 is Mood's
    // heading, 1 to 3 its tags, 4 the unchanged count, 5 Client and 6 Drone.
    QString edges, gone, dots;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex i = model.index(row);
        edges += QString(i.data(SchemaImportListModel::OpensCardRole).toBool() ? QStringLiteral("(") : QString())
            + QString::number(row) + (i.data(SchemaImportListModel::ClosesCardRole).toBool() ? QStringLiteral(")") : QString());
        gone += i.data(SchemaImportListModel::GoneRole).toBool() ? QStringLiteral("x") : QStringLiteral("-");
        // Headings and the count row add no dot, so this string has three marks for seven rows.
        // Happy has a readable colour, Tense has none and Park's can't be read, which gives "o..".
        if (i.data(SchemaImportListModel::KindRole).toInt() == int(SchemaImportListModel::RowKind::Option))
            dots += i.data(SchemaImportListModel::DotColorRole).isValid() ? QStringLiteral("o") : QStringLiteral(".");
    }
    // Mood's card spans five rows; a property without tags opens and closes its card on the same
    // row.
    EXPECT_EQ(edges.toStdString(), "(01234)(5)(6)");
    // Drone's heading is struck as well, because the whole property is deleted.
    EXPECT_EQ(gone.toStdString(), "-xx---x");
    EXPECT_EQ(dots.toStdString(), "o..");
    EXPECT_EQ(model.index(0).data(SchemaImportListModel::OldDescriptionRole).toString().toStdString(), "Old.");
    EXPECT_LE(sheet.list()->height(), SchemaImportSheet::kMaxListHeight);
    EXPECT_GT(sheet.list()->height(), 0);

    auto *primary = sheet.findChild<QPushButton *>(QStringLiteral("primary"));
    EXPECT_EQ(primary->text().toStdString(), "Import");
    EXPECT_TRUE(primary->isDefault());
    primary->click();
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);

    // One loss needs the singular for both nouns.
    EXPECT_EQ(SchemaImportSheet::lostWarning(1).toStdString(), "1 tag assignment or value will be removed by the deletes.");
    EXPECT_EQ(SchemaImportSheet::optionDetail(mood.options[0]).toStdString(), "→ Mood: Calm");
    OptionChange moved = option(QStringLiteral("Gym"), OptionChange::Kind::Moved, QStringLiteral("Mood"));
    // As in the heading row, the description note is dropped and the colour note kept.
    moved.notes = {QStringLiteral("color"), QStringLiteral("description")};
    EXPECT_EQ(SchemaImportSheet::optionDetail(moved).toStdString(), "from Mood · color");
}

TEST(SchemaImportSheetTest, MatchingFileOffersOkThatImportsNothing)
{
    Summary s;
    // A property listed as unchanged still counts as a match, so the summary needn't be empty for
    // the OK face.
    PropertyChange same = property(QStringLiteral("Mood"), PropertyChange::Kind::Unchanged);
    same.unchangedOptions = 3;
    s.properties = {same};
    int imported = 0;
    SchemaImportSheet sheet(previewWith(s), [&] { ++imported; });
    EXPECT_TRUE(sheet.matchesLibrary());
    EXPECT_TRUE(pillTexts(sheet).isEmpty());
    EXPECT_EQ(textOf(sheet, QStringLiteral("matches")).toStdString(), "The file matches the library — nothing to change.");
    EXPECT_FALSE(sheet.list());
    auto *primary = sheet.findChild<QPushButton *>(QStringLiteral("primary"));
    EXPECT_EQ(primary->text().toStdString(), "OK");
    // The same button that imports on the other face must leave the callback alone here.
    primary->click();
    EXPECT_EQ(imported, 0);

    // Cancel and Escape close without importing too.
    SchemaImportSheet other(previewWith(s), [&] { ++imported; });
    other.show();
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_EQ(imported, 0);
}

TEST(SchemaImportSheetTest, ProblemsFaceSplitsLocationsAndCopiesTheList)
{
    const QStringList problems{QStringLiteral("properties[0] “Mood”: name is empty."),
                               QStringLiteral("Only one property can carry role \"tags\"."),
                               QStringLiteral("The file isn't valid JSONC: unexpected end of file at line 1, column 3")};
    // No summary and no import action: on this face the main button reads Close.
    SchemaImportSheet sheet(previewWith(std::nullopt, problems), {});
    EXPECT_EQ(textOf(sheet, QStringLiteral("title")).toStdString(), "Can't import “properties.jsonc”");
    EXPECT_EQ(textOf(sheet, QStringLiteral("problemCount")).toStdString(),
              "3 problems. Nothing was changed. Fix the file and import it again.");
    EXPECT_EQ(SchemaImportSheet::problemCount(1).toStdString(),
              "1 problem. Nothing was changed. Fix the file and import it again.");
    // A bar separates location and message; a problem without a location is its message alone.
    EXPECT_EQ(listed(sheet).toStdString(), "properties[0] “Mood” | name is empty.\n"
                                           "Only one property can carry role \"tags\".\n"
                                           "The file isn't valid JSONC: unexpected end of file at line 1, column 3");

    // A location is the part before a colon and a space, but not in every case. The invalid JSONC
    // message has such a colon and stays whole, and so does the last case, whose lead of 94
    // characters is too long for a location. A quoted lead such as “format” must be is accepted.
    const struct
    {
        QString text, location, message;
    } splits[] = {
        {problems[0], QStringLiteral("properties[0] “Mood”"), QStringLiteral("name is empty.")},
        {problems[1], QString(), problems[1]},
        {problems[2], QString(), problems[2]},
        {QStringLiteral("migration.options.12: no tag with that id exists."), QStringLiteral("migration.options.12"),
         QStringLiteral("no tag with that id exists.")},
        {QStringLiteral("“format” must be: x"), QStringLiteral("“format” must be"), QStringLiteral("x")},
        {QStringLiteral("file") + QString(90, QLatin1Char('x')) + QStringLiteral(": long"), QString(),
         QStringLiteral("file") + QString(90, QLatin1Char('x')) + QStringLiteral(": long")},
    };
    for (const auto &c : splits) {
        const auto [location, message] = SchemaImportSheet::splitProblem(c.text);
        EXPECT_EQ(location.toStdString(), c.location.toStdString()) << c.text.toStdString();
        EXPECT_EQ(message.toStdString(), c.message.toStdString()) << c.text.toStdString();
    }

    // The copied text is the problems as they were given, one per line, without the bar used in
    // the rows.
    sheet.findChild<QPushButton *>(QStringLiteral("copyProblems"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), problems.join(QLatin1Char('\n')).toStdString());
    EXPECT_FALSE(sheet.isVisible() && sheet.result() != 0);
    EXPECT_EQ(sheet.findChild<QPushButton *>(QStringLiteral("primary"))->text().toStdString(), "Close");
}

TEST(SchemaImportSheetTest, LongProblemListsScrollWithinTheLimitAndWrapAtTheSheetsWidth)
{
    QStringList problems;
    // Forty short problems fill rows 0 to 39 and overflow the list's height; the long one after
    // them is row 40.
    for (int i = 0; i < 40; ++i)
        problems << QStringLiteral("properties[%1] “P%1”: name is empty.").arg(i);
    problems << QStringLiteral("properties[40] “Location”: can't change type singleSelect → boolean; only "
                               "multiSelect → singleSelect and singleSelect → multiSelect keep their tags.");
    SchemaImportSheet sheet(previewWith(std::nullopt, problems), {});
    sheet.show();
    sheet.layout()->activate();
    SchemaImportListView *list = sheet.list();
    EXPECT_EQ(list->height(), SchemaImportSheet::kMaxListHeight);
    EXPECT_EQ(sheet.width(), SchemaImportSheet::kWidth);
    // The long message wraps instead of running past the list's right
    // edge: its row is taller than a one-line one.
    const auto rowHeight = [&](int row) { return list->visualRect(list->model()->index(row, 0)).height(); };
    // Rows have no height until the view has laid them out, and the comparisons below would mean
    // nothing before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowHeight(40) > 0; }));
    // The margin of 4 pixels keeps a small difference between one-line rows from passing as a
    // wrapped line.
    EXPECT_GT(rowHeight(40), rowHeight(39) + 4);
    EXPECT_LE(list->visualRect(list->model()->index(40, 0)).right(), list->viewport()->width());

    // A click on a problem opens its message as selectable text over it.
    list->scrollToTop();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    auto *message = list->findChild<QLabel *>(QStringLiteral("problemMessage"));
    ASSERT_TRUE(message);
    // The opened text is the message without its location.
    EXPECT_EQ(message->text().toStdString(), "name is empty.");
    EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// A file that adds 200,000 tags: the sheet opens with one row per tag in
// its model (no widget per row), and lays out and shows the first rows.
TEST(SchemaImportSheetTest, TwoHundredThousandTagsAreRowsOfTheModel)
{
    constexpr int kTags = 200000;
    Summary s;
    PropertyChange big = property(QStringLiteral("Mood"), PropertyChange::Kind::Changed);
    // Room for all the tags up front spares the list from growing and moving its entries again and
    // again.
    big.options.reserve(kTags);
    for (int i = 0; i < kTags; ++i) {
        OptionChange o = option(QStringLiteral("t%1").arg(i + 1, 6, 10, QLatin1Char('0')), OptionChange::Kind::Added);
        // Each third tag, starting with the first, has a description, so the view meets rows of
        // differing height.
        if (i % 3 == 0)
            o.description = QStringLiteral("A description long enough to wrap onto a second line inside the sheet, "
                                           "so that rows differ in height as they do in real files.");
        big.options.append(std::move(o));
    }
    big.unchangedOptions = 7;
    s.properties = {property(QStringLiteral("Client"), PropertyChange::Kind::Added), big};
    SchemaImportSheet sheet(previewWith(s), [] {});
    sheet.show();
    ASSERT_TRUE(sheet.list());
    const SchemaImportListModel &model = *sheet.list()->listModel();
    // Client's heading is row 0 and Mood's row 1, then come the tags from row 2 and one row for
    // the unchanged count: 200003 in all.
    ASSERT_EQ(model.rowCount(), 1 + 1 + kTags + 1);
    EXPECT_EQ(model.rowText(2).toStdString(), "  tag t000001 [New]");
    EXPECT_EQ(model.rowText(1 + kTags).toStdString(), "  tag t200000 [New]");
    EXPECT_EQ(model.rowText(2 + kTags).toStdString(), "  7 tags unchanged");
    // A description longer than its row's lines shows whole in the tooltip.
    EXPECT_EQ(model.index(2).data(Qt::ToolTipRole).toString(), big.options[0].description);
    // The count row ends Mood's card, not the last tag.
    EXPECT_TRUE(model.index(2 + kTags).data(SchemaImportListModel::ClosesCardRole).toBool());
    // The new ones are the 200000 tags and Client. The seven unchanged tags aren't counted, and
    // with nothing removed there is no third pill.
    EXPECT_EQ(pillTexts(sheet).join(QLatin1Char('|')).toStdString(), "+200001 new|1 changed");
    EXPECT_EQ(sheet.list()->height(), SchemaImportSheet::kMaxListHeight);
    // Rows, not widgets: the list holds a handful of children whatever its length.
    EXPECT_LT(sheet.findChildren<QWidget *>().size(), 60);
    // A valid rectangle shows that the first tag's row has been laid out, not merely stored in the
    // model.
    EXPECT_TRUE(sheet.list()->visualRect(model.index(2)).isValid());
}

} // namespace
} // namespace frondel
