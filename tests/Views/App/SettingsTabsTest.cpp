// The settings window's two tabs and the stored tab it follows: an unknown
// stored text opens General, choosing a tab stores it, and a write of the
// key from elsewhere switches an open window.
#include "Harness/AppTestFixture.h"

#include "Support/AppDefaults.h"
#include "Support/WindowOpener.h"
#include "Views/App/SettingsWindow.h"
#include "Views/Properties/TagManagerView.h"

#include <QTabWidget>

namespace frondel::test {
namespace {

using SettingsTabsTest = AppFixture;

const QString kKey = QString::fromLatin1(WindowOpener::kSettingsTabKey);

TEST_F(SettingsTabsTest, TheStoredTabIsShownAndFollowed)
{
    struct Case
    {
        std::optional<QString> stored;
        SettingsTab shown;
    };
    const Case cases[] = {
        {std::nullopt, SettingsTab::General},
        {QStringLiteral("properties"), SettingsTab::Properties},
        {QStringLiteral("general"), SettingsTab::General},
        {QStringLiteral("Properties"), SettingsTab::General},
        {QStringLiteral("advanced"), SettingsTab::General},
    };
    for (const Case &c : cases) {
        windows->openSettings(); // made once, brought forward after
        if (c.stored)
            AppDefaults::setValue(kKey, *c.stored);
        else
            AppDefaults::remove(kKey);
        windows->openSettings();
        EXPECT_EQ(windows->settingsWindow()->currentTab(), c.shown) << c.stored.value_or(QStringLiteral("-")).toStdString();
    }

    SettingsWindow *window = windows->settingsWindow();
    QTabWidget *tabs = window->tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Properties"));
    EXPECT_EQ(tabs->widget(1), window->propertiesTab());

    // "Manage Properties…" (and the links) while General shows: the open
    // window switches on the write alone.
    AppDefaults::setValue(kKey, QStringLiteral("general"));
    ASSERT_EQ(window->currentTab(), SettingsTab::General);
    AppDefaults::setValue(kKey, QString::fromLatin1(WindowOpener::kPropertiesTab));
    EXPECT_EQ(window->currentTab(), SettingsTab::Properties);
    WindowOpener::openSettingsAt("general");
    EXPECT_EQ(window->currentTab(), SettingsTab::General);

    // Choosing a tab stores it.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(AppDefaults::string(kKey), QStringLiteral("properties"));
    tabs->setCurrentIndex(0);
    EXPECT_EQ(AppDefaults::string(kKey), QStringLiteral("general"));
}

TEST_F(SettingsTabsTest, ThePropertiesTabShowsTheOpenLibrarysManager)
{
    store->open(makeLibrary());
    WindowOpener::openSettingsAt(WindowOpener::kPropertiesTab);
    SettingsWindow *window = windows->settingsWindow();
    ASSERT_TRUE(window);
    window->show();
    settle();
    TagManagerView *manager = window->propertiesTab();
    EXPECT_TRUE(manager->isVisible());
    // A new library's first property is chosen when the page shows.
    ASSERT_FALSE(store->fields().isEmpty());
    EXPECT_EQ(manager->chosenFieldID(), store->fields().first().id);
}

} // namespace
} // namespace frondel::test
