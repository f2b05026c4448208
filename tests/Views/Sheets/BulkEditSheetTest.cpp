// The bulk edit sheet over the browser-state fixture library: what it
// shows for the selection, which keys reach its buttons, and that Apply
// writes exactly the draft while Cancel writes nothing.
#include "Harness/BrowserStateFixture.h"
#include "Store/PropertyDraft.h"
#include "Store/PropertyTargets.h"
#include "Views/Common/ChangeNotesList.h"
#include "Views/Inspector/DraftNameField.h"
#include "Views/Inspector/DraftTextBox.h"
#include "Views/Inspector/PropertyPanel.h"
#include "Views/Inspector/SelectionMosaic.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "Views/Inspector/TagBlock.h"
#include "Views/Inspector/TagSearchField.h"
#include "Views/Inspector/TextPropertyBlock.h"
#include "Views/Sheets/BulkEditSheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace frondel {
namespace {

class BulkEditSheetTest : public test::BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
        browser = &addBrowser();
        show(SidebarSelection::shelf(Shelf::All), 6);
    }

    void show(const SidebarSelection &selection, int count)
    {
        browser->setSidebarSelection(selection);
        ASSERT_TRUE(test::waitUntil([&] { return browser->items().size() == count; })) << listed(*browser).toStdString();
    }

    std::unique_ptr<BulkEditSheet> open(const QSet<QString> &ids)
    {
        browser->setShowBulkEdit(true);
        auto sheet = std::make_unique<BulkEditSheet>(*store, *browser, ids);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        QApplication::setActiveWindow(sheet.get());
        return sheet;
    }

    // Every clip's name, description, tags and values, for comparing
    // before and after.
    QStringList snapshot() const
    {
        return store->library()->database()->read([](Connection &c) {
            QStringList out;
            Statement s = c.prepare(QStringLiteral(
                "SELECT m.id || ':' || m.name || '/' || m.description || '/' || "
                "COALESCE((SELECT group_concat(o.name) FROM mediaFieldOption l JOIN fieldOption o ON o.id = l.optionId "
                "WHERE l.mediaItemId = m.id), '') || '/' || "
                "COALESCE((SELECT group_concat(v.fieldId || '=' || COALESCE(v.boolValue, v.textValue, v.intValue)) "
                "FROM mediaFieldValue v WHERE v.mediaItemId = m.id), '') FROM mediaItem m ORDER BY m.id"));
            while (s.step())
                out << s.value(0).toString();
            return out;
        });
    }

    BrowserState *browser = nullptr;
};

TEST_F(BulkEditSheetTest, ShowsTheSelectionAndCountsChanges)
{
    // A and C are listed (Beach); E is not in the window's list.
    show(SidebarSelection::tag(beach), 2);
    const auto sheet = open({QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("E")});
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Edit 3 clips"));
    EXPECT_EQ(sheet->applyButton()->text(), QStringLiteral("Apply to 3 Clips"));
    EXPECT_EQ(sheet->mosaic()->tileIDs().size(), 2) << "an unlisted clip has no tile";
    EXPECT_TRUE(sheet->namesMixed());
    EXPECT_EQ(sheet->namePrompt(), QStringLiteral("Mixed — type to name all 3"));
    EXPECT_EQ(sheet->countText(), QStringLiteral("No changes yet"));
    EXPECT_FALSE(sheet->applyButton()->isEnabled());

    // Typing a name: one note; typing back what both listed clips have is
    // not possible here (names differ), so clear it instead.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Shore"));
    EXPECT_EQ(sheet->countText(), QStringLiteral("1 change"));
    EXPECT_EQ(sheet->nameNotes()->texts(), QStringList({"Name every clip “Shore” on all 2 clips"}));
    EXPECT_TRUE(sheet->applyButton()->isEnabled());

    // Two tag notes under Places.
    TagBlock *places = sheet->propertyPanel()->panel()->tagBlock(this->places);
    ASSERT_TRUE(places);
    sheet->propertyPanel()->target().addTag(QStringLiteral("City"), this->places);
    sheet->propertyPanel()->target().removeTag(QStringLiteral("People"), this->places);
    EXPECT_EQ(sheet->countText(), QStringLiteral("3 changes"));
    EXPECT_EQ(places->findChild<ChangeNotesList *>()->texts(),
              QStringList({"Remove People from the 1 clip that have it", "Add City to all 2 clips"}));

    sheet->nameField()->clear();
    QTest::keyClick(sheet->nameField(), Qt::Key_A); // name "a"
    sheet->nameField()->setText(QString());
    emit sheet->nameField()->textEdited(QString()); // back to the base (mixed: empty)
    EXPECT_FALSE(sheet->draft().name().has_value());
    EXPECT_EQ(sheet->countText(), QStringLiteral("2 changes"));
}

TEST_F(BulkEditSheetTest, KeysInFieldsStayInFields)
{
    const QStringList before = snapshot();
    const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Both"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible()) << "Return and Escape in the name field act only there";

    TagSearchField *search = sheet->propertyPanel()->panel()->tagBlock(places)->searchField();
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("mou"));
    QTest::keyClick(search->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    TextPropertyBlock *notes = sheet->propertyPanel()->panel()->textBlock(this->notes);
    QTest::keyClicks(notes->lineEditor(), QStringLiteral("x"));
    QTest::keyClick(notes->lineEditor(), Qt::Key_Escape);
    QTest::keyClick(sheet->descriptionBox()->editor(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(browser->showBulkEdit());
    EXPECT_EQ(snapshot(), before) << "nothing written yet";

    // Escape on the sheet itself cancels: nothing is written, not even the
    // text still waiting for its pause.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(browser->showBulkEdit());
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BulkEditSheetTest, ApplyWritesExactlyTheDraftAndCancelOnlyKeepsCreatedTags)
{
    const QStringList before = snapshot();
    {
        const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
        const PropertyTarget target = sheet->propertyPanel()->target();
        target.addTag(QStringLiteral("Harbor"), places); // a new tag: created at once
        QTest::keyClicks(sheet->nameField(), QStringLiteral("x"));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(browser->showBulkEdit());
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(PropertyTargets::tagNamed(*store, QStringLiteral("Harbor"), places));

    const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
    const PropertyTarget target = sheet->propertyPanel()->target();
    target.addTag(QStringLiteral("City"), places);
    // Typed, then Apply before the pause: the text is applied too.
    QTest::keyClicks(sheet->propertyPanel()->panel()->textBlock(notes)->lineEditor(), QStringLiteral("shared"));
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(browser->showBulkEdit());
    QStringList expected = before;
    for (QString &line : expected) {
        if (line.startsWith(QLatin1String("A:")))
            line = QStringLiteral("A:Sunset beach walk/warm evening light on the sand/Beach,City/%1=1,%2=5,%3=shared")
                       .arg(drone).arg(rating).arg(notes);
        if (line.startsWith(QLatin1String("B:")))
            line = QStringLiteral("B:Mountain sunrise//Mountain,City/%1=0,%2=3,%3=shared").arg(drone).arg(rating).arg(notes);
    }
    EXPECT_EQ(snapshot(), expected);
}

TEST_F(BulkEditSheetTest, TypedTextCountsAtOnceAndAQuickApplyWritesIt)
{
    const QStringList before = snapshot();
    const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
    TextPropertyBlock *block = sheet->propertyPanel()->panel()->textBlock(notes);
    ASSERT_TRUE(block);
    QLineEdit *field = block->lineEditor();
    field->setFocus();
    const auto retype = [&](const QString &text) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    };
    // No scheduler time passes: the footer and Apply follow each keystroke.
    struct Case
    {
        const char *typed;
        const char *count;
        QStringList notes;
    };
    const Case cases[] = {
        {"shared", "1 change", {"Set to “shared” on all 2 clips"}},
        {"", "No changes yet", {}},               // back to what the field started with
        {"  ", "1 change", {"Clear on all 2 clips"}}, // a blank text clears
        {" shared ", "1 change", {"Set to “shared” on all 2 clips"}},
    };
    for (const Case &c : cases) {
        retype(QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet->countText(), QString::fromUtf8(c.count)) << c.typed;
        EXPECT_EQ(sheet->applyButton()->isEnabled(), QString::fromUtf8(c.count) != QStringLiteral("No changes yet"))
            << c.typed;
        EXPECT_EQ(block->findChild<ChangeNotesList *>()->texts(), c.notes) << c.typed;
    }
    EXPECT_TRUE(block->hasPendingSave()) << "the text is still waiting for its pause";
    EXPECT_TRUE(sheet->draft().scalars().isEmpty());

    // Apply at once takes the typed text.
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    QStringList expected = before;
    for (QString &line : expected) {
        if (line.startsWith(QLatin1String("A:")) || line.startsWith(QLatin1String("B:")))
            line.replace(QRegularExpression(QStringLiteral("%1=[a-z]+").arg(notes)), QStringLiteral("%1=shared").arg(notes));
    }
    EXPECT_EQ(snapshot(), expected);
}

} // namespace
} // namespace frondel
