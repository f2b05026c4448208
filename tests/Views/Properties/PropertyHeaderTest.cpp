// The property header's description: saved 0.5 s after the last change on
// a manual clock, dropped on a switch of property, saved when the header
// goes, and never written over a description changed elsewhere.
#include "Harness/BrowserStateFixture.h"

#include "Views/Properties/PropertyHeader.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace frondel::test {
namespace {

using std::chrono::milliseconds;

class PropertyHeaderTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
        header = std::make_unique<PropertyHeader>(*store);
        // As the manager does: every catalog change hands the current copy.
        QObject::connect(store.get(), &LibraryStore::catalogChanged, header.get(), [this]() {
            if (!header) // being destroyed: its last save republishes
                return;
            if (const std::optional<Field> f = field(shownID))
                header->setField(*f);
        });
        show(places);
        header->show();
        scheduler.advance(milliseconds(600)); // the take-up's own wait
        writes = 0;
        QObject::connect(store.get(), &LibraryStore::catalogChanged, header.get(), [this]() { ++writes; });
    }

    void TearDown() override
    {
        header.reset();
        BrowserStateFixture::TearDown();
    }

    std::optional<Field> field(qint64 id) const
    {
        for (const Field &f : store->fields()) {
            if (f.id == id)
                return f;
        }
        return std::nullopt;
    }

    void show(qint64 id)
    {
        shownID = id;
        header->setField(*field(id));
    }

    void type(const QString &text)
    {
        header->descriptionEditor()->setFocus();
        header->descriptionEditor()->moveCursor(QTextCursor::End);
        header->descriptionEditor()->insertPlainText(text);
    }

    QString stored(qint64 id) const { return field(id)->description; }

    std::unique_ptr<PropertyHeader> header;
    qint64 shownID = 0;
    int writes = 0;
};

TEST_F(PropertyHeaderTest, TheDescriptionIsSavedOnceHalfASecondAfterTheLastKey)
{
    type(QStringLiteral("Where"));
    scheduler.advance(milliseconds(300));
    type(QStringLiteral(" it was"));
    scheduler.advance(milliseconds(300));
    type(QStringLiteral(" shot  \n"));
    scheduler.advance(milliseconds(499));
    EXPECT_EQ(writes, 0) << "nothing while typing";
    scheduler.advance(milliseconds(1));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored(places), QStringLiteral("Where it was shot"));
    EXPECT_EQ(header->descriptionEditor()->toPlainText(), QStringLiteral("Where it was shot  \n")) << "left as typed";

    // Only white space added: nothing to save.
    type(QStringLiteral("   "));
    scheduler.advance(milliseconds(600));
    EXPECT_EQ(writes, 1);

    // Cleared: an empty description is saved and the placeholder shows.
    header->descriptionEditor()->clear();
    scheduler.advance(milliseconds(500));
    EXPECT_EQ(stored(places), QString());
    EXPECT_EQ(header->descriptionEditor()->placeholderText(), QStringLiteral("Describe what this property means…"));
}

TEST_F(PropertyHeaderTest, ASwitchDropsThePendingTextAndLeavingSavesIt)
{
    type(QStringLiteral("lost"));
    scheduler.advance(milliseconds(200));
    show(notes);
    EXPECT_EQ(header->descriptionEditor()->toPlainText(), QString());
    scheduler.advance(milliseconds(1000));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(stored(places), QString());

    type(QStringLiteral("kept"));
    scheduler.advance(milliseconds(100));
    header->hide();
    EXPECT_EQ(stored(notes), QStringLiteral("kept"));
    // The save on leaving replaced the pending one: no second write follows.
    const int afterLeaving = writes;
    scheduler.advance(milliseconds(1000));
    EXPECT_EQ(writes, afterLeaving);

    // Destroyed with a pending edit: saved too.
    header->show();
    type(QStringLiteral(" too"));
    header.reset();
    EXPECT_EQ(stored(notes), QStringLiteral("kept too"));
}

// The fault mended: the header used to keep its own text and write it back
// over a description changed meanwhile by the property editor.
TEST_F(PropertyHeaderTest, ADescriptionChangedElsewhereIsTakenUpNotOverwritten)
{
    type(QStringLiteral("mine"));
    scheduler.advance(milliseconds(500));
    ASSERT_EQ(stored(places), QStringLiteral("mine"));

    Field elsewhere = *field(places);
    elsewhere.description = QStringLiteral("  theirs");
    store->updateField(elsewhere);
    EXPECT_EQ(header->descriptionEditor()->toPlainText(), QStringLiteral("  theirs"));
    // The stored text's spaces go after the wait; nothing else is written.
    scheduler.advance(milliseconds(500));
    EXPECT_EQ(stored(places), QStringLiteral("theirs"));
    header->hide();
    EXPECT_EQ(stored(places), QStringLiteral("theirs"));

    // While the user has an unsaved edit, their text stays and wins.
    header->show();
    type(QStringLiteral(" and mine"));
    elsewhere = *field(places);
    elsewhere.name = QStringLiteral("Locations");
    store->updateField(elsewhere);
    EXPECT_EQ(header->nameLabel()->text(), QStringLiteral("Locations"));
    EXPECT_EQ(header->descriptionEditor()->toPlainText(), QStringLiteral("  theirs and mine"));
    scheduler.advance(milliseconds(500));
    EXPECT_EQ(stored(places), QStringLiteral("theirs and mine"));
}

TEST_F(PropertyHeaderTest, TheHeaderNamesTheTypeAndMarksManualProperties)
{
    struct Case
    {
        qint64 *id;
        FieldAIMode mode;
        const char *type;
        bool manual;
    };
    const Case cases[] = {
        {&places, FieldAIMode::Ai, "Multi-select", false},
        {&rating, FieldAIMode::Manual, "Scale · 1–5", true},
        {&drone, FieldAIMode::Manual, "Yes / No", true},
    };
    for (const Case &c : cases) {
        Field f = *field(*c.id);
        f.aiMode = c.mode;
        store->updateField(f);
        show(*c.id);
        EXPECT_EQ(header->typeLabel()->text(), QString::fromUtf8(c.type));
        EXPECT_EQ(!header->manualBadge()->isHidden(), c.manual) << c.type;
    }
    int edits = 0, deletes = 0;
    header->onEdit = [&]() { ++edits; };
    header->onDelete = [&]() { ++deletes; };
    header->editButton()->click();
    header->deleteButton()->click();
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(deletes, 1);
}

} // namespace
} // namespace frondel::test
