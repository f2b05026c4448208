// The settings window's two tabs and the stored tab it follows: an unknown
// stored text opens General, choosing a tab stores it, and a write of the
// key from elsewhere switches an open window.
#include "Harness/AppTestFixture.h"

#include "Browser/BrowserState.h"
#include "Browser/PageRequest.h"
#include "Support/AppDefaults.h"
#include "Support/WindowOpener.h"
#include "Views/App/PageWindow.h"
#include "Views/App/SettingsWindow.h"
#include "Views/Properties/TagManagerView.h"
#include "Views/Properties/TagTableModel.h"
#include "Views/Properties/TagTableView.h"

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

// "Beach 2, City 1": the manager's tags with their Items counts.
QString itemCounts(const TagManagerView &manager)
{
    QStringList rows;
    const QAbstractItemModel *model = manager.tagTable()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, TagTableModel::TagColumn).data().toString() + QLatin1Char(' ')
                    + model->index(r, TagTableModel::ItemsColumn).data().toString();
    return rows.join(QStringLiteral(", "));
}

TEST_F(SettingsTabsTest, EveryWindowOpensThePropertiesTabWithTheLibrarysCounts)
{
    // The app shows its window first and opens the library after.
    openWindow();
    store->open(makeLibrary());
    settle();
    const std::optional<Field> tags = store->tagsField();
    ASSERT_TRUE(tags && tags->id);
    const QString a = addClip(QStringLiteral("Harbour"), QStringLiteral("a.mov"));
    const QString b = addClip(QStringLiteral("Market"), QStringLiteral("b.mov"));
    store->reload();
    store->addTag(QStringLiteral("Beach"), {a, b}, tags->id);
    store->addTag(QStringLiteral("City"), {a}, tags->id);

    // Settings opened while a clip's page window is the active one.
    windows->openPageWindow(PageRequest{a, false});
    settle();
    ASSERT_EQ(windows->pageWindows().size(), 1);
    PageWindow *page = windows->pageWindows().first();
    activate(page);
    ASSERT_EQ(store->activeBrowser(), &page->browser());
    WindowOpener::openSettingsAt(WindowOpener::kPropertiesTab);
    SettingsWindow *settings = windows->settingsWindow();
    ASSERT_TRUE(settings);
    settings->show();
    settle();
    TagManagerView *manager = settings->propertiesTab();
    manager->chooseField(tags->id);
    EXPECT_TRUE(waitUntil([&] { return itemCounts(*manager) == QStringLiteral("Beach 2, City 1"); }))
        << itemCounts(*manager).toStdString();

    // The counts follow a change while the tab is open.
    store->addTag(QStringLiteral("City"), {b}, tags->id);
    EXPECT_TRUE(waitUntil([&] { return itemCounts(*manager) == QStringLiteral("Beach 2, City 2"); }))
        << itemCounts(*manager).toStdString();
}

} // namespace
} // namespace frondel::test
