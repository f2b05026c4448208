// Clicking away from a text field ends its editing; clicks never get lost.
#include "Views/App/ClickAwayFocus.h"

#include "Harness/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace frondel::test {
namespace {

// Each test gets a fresh window with two line edits, a text editor, a button and an empty area, so
// focus left by one test does not reach the next.
class AppClickAwayFocusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClickAwayFocus::install();
        auto *column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        other = new QLineEdit(&window);
        notes = new QTextEdit(&window);
        button = new QPushButton(QStringLiteral("Go"), &window);
        // The button cannot take the focus itself, so when a field loses focus on a button click,
        // the click-away handling must have cleared it.
        button->setFocusPolicy(Qt::NoFocus);
        blank = new QWidget(&window);
        // A plain widget has no size of its own in the layout; the minimum height gives the click
        // a real area to land on.
        blank->setMinimumHeight(40);
        for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(other),
                           static_cast<QWidget *>(notes), static_cast<QWidget *>(button), blank})
            column->addWidget(w);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // Keyboard focus needs an active window, so the tests wait up to two seconds for it before
        // they set any focus.
        waitUntil([this]() { return window.isActiveWindow(); }, 2000);
    }

    void focus(QWidget *widget)
    {
        widget->setFocus();
        waitUntil([widget]() { return widget->hasFocus(); }, 2000);
    }

    // The window is the parent of all the widgets below and deletes them when the fixture is
    // destroyed; the pointers do not own them.
    QWidget window;
    QLineEdit *field = nullptr;
    QLineEdit *other = nullptr;
    QTextEdit *notes = nullptr;
    QPushButton *button = nullptr;
    QWidget *blank = nullptr;
};

TEST_F(AppClickAwayFocusTest, ClickingOutsideATextControlEndsTheEditing)
{
    focus(field);
    QTest::mouseClick(blank, Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
    // The focus is cleared, not handed to the next field, which would start another edit.
    EXPECT_EQ(window.focusWidget(), nullptr);
}

TEST_F(AppClickAwayFocusTest, AButtonClickedWhileTypingBothEndsTheEditingAndPresses)
{
    focus(field);
    QSignalSpy clicks(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
    // Exactly one click means the press was neither swallowed while the focus was cleared nor
    // delivered twice.
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(AppClickAwayFocusTest, ClicksIntoTextControlsKeepOrMoveTheFocusAsUsual)
{
    focus(field);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(field->hasFocus());
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(other->hasFocus());
    // The multi-line editor's viewport takes the click inside it.
    QTest::mouseClick(notes->viewport(), Qt::LeftButton);
    EXPECT_TRUE(notes->hasFocus());
}

TEST_F(AppClickAwayFocusTest, AReadOnlyTextViewIsNotEditing)
{
    // A plain QWidget does not accept focus on a click, so the view keeps it unless the filter
    // clears it, and the filter must leave a read-only view alone.
    notes->setReadOnly(true);
    focus(notes);
    QTest::mouseClick(blank, Qt::LeftButton);
    EXPECT_TRUE(notes->hasFocus());
}

TEST_F(AppClickAwayFocusTest, InstallingTwiceKeepsOneFilter)
{
    ClickAwayFocus::install();
    ClickAwayFocus::install();
    EXPECT_TRUE(ClickAwayFocus::isInstalled());
    // One filter: a single click clears the focus once and nothing else.
    focus(field);
    QTest::mouseClick(blank, Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
}

} // namespace
} // namespace frondel::test
