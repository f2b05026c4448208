// The import preview sheet, offscreen: the pills and texts of the changes
// face, "OK" on a file that matches, the problems face with its locations,
// and the clipboard text.
#include "Views/Common/ChangePill.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using PropertySchemaImport::OptionChange;
using PropertySchemaImport::PropertyChange;
using PropertySchemaImport::Summary;

SchemaImportSheet::Preview previewWith(std::optional<Summary> summary, QStringList problems = {})
{
    SchemaImportSheet::Preview preview;
    preview.fileName = QStringLiteral("properties.jsonc");
    preview.document = PropertySchemaDocument{};
    preview.summary = std::move(summary);
    preview.problems = std::move(problems);
    return preview;
}

PropertyChange property(const QString &name, PropertyChange::Kind kind, FieldType type = FieldType::MultiSelect)
{
    PropertyChange p;
    p.id = QStringLiteral("p-") + name;
    p.name = name;
    p.kind = kind;
    p.type = type;
    return p;
}

OptionChange option(const QString &name, OptionChange::Kind kind, const QString &detail = QString())
{
    OptionChange o;
    o.id = QStringLiteral("o-") + name;
    o.name = name;
    o.kind = kind;
    o.kindDetail = detail;
    return o;
}

QStringList pillTexts(const QWidget &sheet)
{
    QStringList texts;
    for (const ChangePill *pill : sheet.findChildren<ChangePill *>(QStringLiteral("countPill")))
        texts << pill->text();
    return texts;
}

QString textOf(const QWidget &sheet, const QString &name)
{
    const QLabel *l = sheet.findChild<QLabel *>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

TEST(SchemaImportSheetTest, ChangesFaceCountsAndWarns)
{
    Summary s;
    PropertyChange mood = property(QStringLiteral("Feel"), PropertyChange::Kind::Changed);
    mood.oldName = QStringLiteral("Mood");
    mood.notes = {QStringLiteral("multiSelect → singleSelect"), QStringLiteral("description")};
    mood.description = QStringLiteral("New.");
    mood.oldDescription = QStringLiteral("Old.");
    mood.options = {option(QStringLiteral("Happy"), OptionChange::Kind::Merged, QStringLiteral("Mood: Calm")),
                    option(QStringLiteral("Tense"), OptionChange::Kind::Deleted),
                    option(QStringLiteral("Park"), OptionChange::Kind::Added)};
    mood.options[2].color = QStringLiteral("red"); // unreadable: a hollow dot
    mood.unchangedOptions = 1;
    s.properties = {mood, property(QStringLiteral("Client"), PropertyChange::Kind::Added),
                    property(QStringLiteral("Drone"), PropertyChange::Kind::Deleted, FieldType::Boolean)};
    s.lostAssignments = 3;
    int imported = 0;
    SchemaImportSheet sheet(previewWith(s), [&] { ++imported; });
    sheet.layout()->activate(); // the sheet's size as shown
    EXPECT_EQ(sheet.width(), SchemaImportSheet::kWidth);
    EXPECT_EQ(textOf(sheet, QStringLiteral("title")).toStdString(), "Import “properties.jsonc”");
    EXPECT_EQ(pillTexts(sheet).join(QLatin1Char('|')).toStdString(), "+2 new|1 changed|−3 removed");
    EXPECT_EQ(textOf(sheet, QStringLiteral("lostText")).toStdString(),
              "3 tag assignments or values will be removed by the deletes.");
    EXPECT_EQ(textOf(sheet, QStringLiteral("propertyNotes")).toStdString(), "multiSelect → singleSelect");
    EXPECT_EQ(textOf(sheet, QStringLiteral("unchangedOptions")).toStdString(), "1 tag unchanged");
    EXPECT_EQ(sheet.findChildren<QWidget *>(QStringLiteral("PropertyChangeCard")).size(), 3);
    EXPECT_EQ(sheet.findChildren<QWidget *>(QStringLiteral("hollowDot")).size(), 3);
    EXPECT_LE(sheet.findChild<QScrollArea *>(QStringLiteral("list"))->height(), SchemaImportSheet::kMaxListHeight);

    auto *primary = sheet.findChild<QPushButton *>(QStringLiteral("primary"));
    EXPECT_EQ(primary->text().toStdString(), "Import");
    EXPECT_TRUE(primary->isDefault());
    primary->click();
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);

    EXPECT_EQ(SchemaImportSheet::lostWarning(1).toStdString(), "1 tag assignment or value will be removed by the deletes.");
    EXPECT_EQ(SchemaImportSheet::optionDetail(mood.options[0]).toStdString(), "→ Mood: Calm");
    OptionChange moved = option(QStringLiteral("Gym"), OptionChange::Kind::Moved, QStringLiteral("Mood"));
    moved.notes = {QStringLiteral("color"), QStringLiteral("description")};
    EXPECT_EQ(SchemaImportSheet::optionDetail(moved).toStdString(), "from Mood · color");
}

TEST(SchemaImportSheetTest, MatchingFileOffersOkThatImportsNothing)
{
    Summary s;
    PropertyChange same = property(QStringLiteral("Mood"), PropertyChange::Kind::Unchanged);
    same.unchangedOptions = 3;
    s.properties = {same};
    int imported = 0;
    SchemaImportSheet sheet(previewWith(s), [&] { ++imported; });
    EXPECT_TRUE(sheet.matchesLibrary());
    EXPECT_TRUE(pillTexts(sheet).isEmpty());
    EXPECT_EQ(textOf(sheet, QStringLiteral("matches")).toStdString(), "The file matches the library — nothing to change.");
    auto *primary = sheet.findChild<QPushButton *>(QStringLiteral("primary"));
    EXPECT_EQ(primary->text().toStdString(), "OK");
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
    SchemaImportSheet sheet(previewWith(std::nullopt, problems), {});
    EXPECT_EQ(textOf(sheet, QStringLiteral("title")).toStdString(), "Can't import “properties.jsonc”");
    EXPECT_EQ(textOf(sheet, QStringLiteral("problemCount")).toStdString(),
              "3 problems. Nothing was changed. Fix the file and import it again.");
    EXPECT_EQ(SchemaImportSheet::problemCount(1).toStdString(),
              "1 problem. Nothing was changed. Fix the file and import it again.");
    QStringList locations;
    for (const QLabel *l : sheet.findChildren<QLabel *>(QStringLiteral("problemLocation")))
        locations << l->text();
    EXPECT_EQ(locations.join(QLatin1Char('|')).toStdString(), "properties[0] “Mood”");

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

    sheet.findChild<QPushButton *>(QStringLiteral("copyProblems"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), problems.join(QLatin1Char('\n')).toStdString());
    EXPECT_FALSE(sheet.isVisible() && sheet.result() != 0);
    EXPECT_EQ(sheet.findChild<QPushButton *>(QStringLiteral("primary"))->text().toStdString(), "Close");
}

TEST(SchemaImportSheetTest, LongProblemListsScrollWithinTheLimitAndWrapAtTheSheetsWidth)
{
    QStringList problems;
    for (int i = 0; i < 40; ++i)
        problems << QStringLiteral("properties[%1] “P%1”: name is empty.").arg(i);
    problems << QStringLiteral("properties[40] “Location”: can't change type singleSelect → boolean; only "
                               "multiSelect → singleSelect and singleSelect → multiSelect keep their tags.");
    SchemaImportSheet sheet(previewWith(std::nullopt, problems), {});
    sheet.show();
    sheet.layout()->activate();
    auto *list = sheet.findChild<QScrollArea *>(QStringLiteral("list"));
    EXPECT_EQ(list->height(), SchemaImportSheet::kMaxListHeight);
    EXPECT_EQ(sheet.width(), SchemaImportSheet::kWidth);
    // Every message fits the visible part of the list: long ones wrap
    // instead of running past its right edge.
    const int visibleRight = list->viewport()->width();
    for (QLabel *message : sheet.findChildren<QLabel *>(QStringLiteral("problemMessage"))) {
        const int right = message->mapTo(list->widget(), QPoint(message->width(), 0)).x();
        EXPECT_LE(right, visibleRight) << message->text().toStdString();
    }
}

} // namespace
} // namespace frondel
