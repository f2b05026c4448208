// "Check for Updates…": absent without an available updater; with one, it
// stands just before "Settings…", follows the updater's can-check value and
// starts one check for two quick clicks.
#include "Harness/AppTestFixture.h"

#include "Support/Updater.h"
#include "Views/App/AppMenus.h"

#include <QAction>

namespace frondel::test {
namespace {

using Command = AppMenus::Command;

// Keeps the seam's contract: a check makes it unable to check until it
// is told that the check ended.
class FakeUpdater final : public Updater
{
public:
    bool isAvailable() const override { return true; }
    bool canCheck() const override { return m_canCheck; }
    void checkForUpdates() override
    {
        ++checks;
        setCanCheck(false);
    }

    void setCanCheck(bool canCheck)
    {
        if (canCheck == m_canCheck)
            return;
        m_canCheck = canCheck;
        emit canCheckChanged(canCheck);
    }

    int checks = 0;

private:
    bool m_canCheck = false;
};

class UpdateMenuItemTest : public AppFixture
{
protected:
    void TearDown() override
    {
        AppFixture::TearDown();
        Updater::install(nullptr);
    }
};

TEST_F(UpdateMenuItemTest, NoItemWithoutAnAvailableUpdater)
{
    BrowserWindow *window = openWindow();
    EXPECT_EQ(window->menus()->action(Command::CheckForUpdates), nullptr);
    for (QAction *action : window->findChildren<QAction *>())
        EXPECT_NE(action->text(), QStringLiteral(u"Check for Updates\u2026"));
}

TEST_F(UpdateMenuItemTest, TheItemStandsBeforeSettingsFollowsCanCheckAndStartsOneCheckForTwoClicks)
{
    FakeUpdater updater;
    Updater::install(&updater);
    BrowserWindow *window = openWindow();
    QAction *check = window->menus()->action(Command::CheckForUpdates);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral(u"Check for Updates\u2026"));
    QAction *settings = window->menus()->action(Command::Settings);
    const QList<QObject *> menus = settings->associatedObjects();
    ASSERT_FALSE(menus.isEmpty());
    const QList<QAction *> items = qobject_cast<QWidget *>(menus.first())->actions();
    ASSERT_GT(items.indexOf(settings), 0);
    EXPECT_EQ(items.at(items.indexOf(settings) - 1), check);

    EXPECT_FALSE(check->isEnabled()) << "disabled until the updater can check";
    updater.setCanCheck(true);
    EXPECT_TRUE(check->isEnabled());

    check->trigger();
    check->trigger();
    EXPECT_EQ(updater.checks, 1);
    EXPECT_FALSE(check->isEnabled());

    updater.setCanCheck(true);
    EXPECT_TRUE(check->isEnabled());
    check->trigger();
    EXPECT_EQ(updater.checks, 2);
}

} // namespace
} // namespace frondel::test
