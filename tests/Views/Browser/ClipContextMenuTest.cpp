// The clip context menu as a person meets it: a right click on a card of
// the grid or a row of the table in a launched window, the entries shown
// for the clips it acts on, and what the quick-look and AI entries do.
#include "Harness/DatabaseRows.h"
#include "Harness/AppLaunch.h"
#include "Harness/AppTestFixture.h"
#include "Harness/ReloadWait.h"

#include "Browser/BrowserState.h"
#include "Views/App/MainView.h"
#include "Views/App/RootView.h"
#include "Views/Browser/BrowserClipArea.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/ClipTableView.h"
#include "Views/Editor/MediaWindowController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace frondel::test {
namespace {

// Launches the app on a library of three named clips and offers helpers that change rows behind
// the store, read them back and work the context menu. The ids a, b and c are Harbour, Market and
// Night bus.
class ClipContextMenuTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        const QString path = makeLibrary();
        {
            // The inner block ends this Library before the app opens the same path.
            const Library library = Library::openOrCreate(path);
            a = addClipTo(library, QStringLiteral("Harbour"), QStringLiteral("harbour.mov"));
            b = addClipTo(library, QStringLiteral("Market"), QStringLiteral("market.mov"));
            c = addClipTo(library, QStringLiteral("Night bus"), QStringLiteral("bus.mov"));
        }
        window = launch(*windows, *store, path);
        area = window->rootView()->mainView()->clipArea();
        window->browser().choose(SidebarSelection::shelf(Shelf::All));
        // The list arrives asynchronously. A fatal failure in SetUp keeps the test body from
        // running on a half-filled grid.
        ASSERT_TRUE(waitUntil([this] { return area->model()->entries().size() == 3; }, 2000));
    }
    void TearDown() override
    {
        // The quick view is reached through a static function and refers to this window's browser,
        // so it is closed before the base class tears down.
        MediaWindowController::quickView().close();
        AppFixture::TearDown();
    }

    // The statement goes straight to the database, so the store has to be told to reload and the
    // browser given time to show the new rows. A failed ASSERT leaves only this helper, not the
    // calling test.
    void sql(const QString &statement)
    {
        store->library()->database()->write([&](Connection &connection) { connection.execute(statement); });
        store->reload();
        ASSERT_TRUE(waitForReload(window->browser()));
        settle();
    }
    QString column(const QString &query)
    {
        // A count query comes back as one plain number in text form, such as "2".
        return test::databaseRows(*store->library()->database(), query).join(QLatin1Char(' '));
    }

    // Right-clicks the clip where the current layout shows it, then, with
    // the menu open, renders its entries and triggers `choose` when given.
    QString rightClick(const QString &id, const QString &choose = {})
    {
        QWidget *viewport = nullptr;
        QPoint at;
        if (area->table()->isVisible()) {
            // visualRect is in viewport coordinates, so the event goes to the viewport and not to
            // the view itself.
            viewport = area->table()->viewport();
            // An id that is not listed gives row -1 and so an invalid index.
            const int row = area->tableModel()->rowOf(id).value_or(-1);
            at = area->table()->visualRect(area->tableModel()->index(row, 0)).center();
        } else {
            viewport = area->grid()->viewport();
            at = area->grid()->visualRect(area->model()->index(area->model()->rowOf(id).value_or(-1))).center();
        }
        QString rendered;
        // Queued before the click is sent, because an open menu may run its own event loop and
        // keep sendEvent from returning. The callback runs once events are processed and finds the
        // menu as the active popup. Without a popup the text stays empty and the caller's
        // comparison fails.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction *chosen = nullptr;
            QStringList items;
            for (QAction *action : menu->actions()) {
                items << (action->isSeparator() ? QStringLiteral("-") : action->text());
                if (!choose.isEmpty() && action->text() == choose)
                    chosen = action;
            }
            rendered = items.join(QLatin1Char('|'));
            // The menu goes first, so a window or question opened by the entry does not appear
            // under an active popup.
            menu->close();
            if (chosen)
                chosen->trigger();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &event);
        settle();
        return rendered;
    }
    // The part of the menu from "Copy Metadata" to the trash entry.
    static QString lastGroups(const QString &menu)
    {
        return menu.mid(menu.indexOf(QStringLiteral("Copy Metadata")));
    }

    QString a, b, c;
    BrowserWindow *window = nullptr;
    BrowserClipArea *area = nullptr;
};

TEST_F(ClipContextMenuTest, TheMenuOffersQuickLookAndTheAIEntriesForItsTargetsInGridAndTable)
{
    BrowserState &browser = window->browser();
    // With b queued, a selection of a and b holds one clip that can be tagged and one whose
    // request can be cancelled, so both entries appear without a count.
    sql(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = '%1'").arg(b));
    for (const BrowserLayout layout : {BrowserLayout::Grid, BrowserLayout::Table}) {
        SCOPED_TRACE(layout == BrowserLayout::Grid ? "grid" : "table");
        browser.setLayout(layout);
        settle();
        // rightClick picks its view by the table's visibility, so the layout must have switched by
        // now.
        ASSERT_EQ(area->table()->isVisible(), layout == BrowserLayout::Table);
        browser.select({a, b});

        // An unselected clip: that clip alone.
        const QString single = rightClick(c);
        EXPECT_TRUE(single.contains(QStringLiteral("|-|Open|Quick Look|Edit Highlights\u2026|-|"))) << single.toStdString();
        EXPECT_EQ(lastGroups(single), QStringLiteral("Copy Metadata|Paste Metadata|Tag with AI|-|Move to Trash\u2026"));
        EXPECT_EQ(browser.selectedItemIDs(), (QSet<QString>{a, b})) << "opening the menu selects nothing";

        // A member of the selection: the listed selection split by AI state.
        EXPECT_EQ(lastGroups(rightClick(a)),
                  QStringLiteral("Copy Metadata|Paste Metadata onto 2 Items|Tag with AI|Cancel AI|-|Move 2 Clips to Trash\u2026"));

        // Everything selected, two of them with the AI: the counts end the titles.
        sql(QStringLiteral("UPDATE mediaItem SET aiState = 'processing' WHERE id = '%1'").arg(c));
        // Now b and c have a request and a has none: "Cancel AI" counts 2, while "Tag with AI"
        // stands for one clip and shows no number.
        browser.select({a, b, c});
        EXPECT_EQ(lastGroups(rightClick(b)),
                  QStringLiteral("Copy Metadata|Paste Metadata onto 3 Items|Tag with AI|Cancel AI for 2|-|Move 3 Clips to Trash\u2026"));
        // Puts c back as it was, both for the check below and for the next layout, which expects c
        // to offer "Tag with AI".
        sql(QStringLiteral("UPDATE mediaItem SET aiState = NULL WHERE id = '%1'").arg(c));
        browser.select({a, c});
        // The separator right after the entry shows that there is no "Cancel AI" when neither clip
        // has a request.
        EXPECT_TRUE(rightClick(c).contains(QStringLiteral("|Tag with AI for 2|-|"))) << "both draftable";
    }
}

// A desktop that knows a fixed set of applications for every file.
class ApplicationsDesktop final : public Desktop
{
public:
    void revealInFileManager(const QString &) override {}
    std::optional<Application> defaultApplication(const QString &) const override { return preferred; }
    QList<Application> applications(const QString &) const override { return all; }

    // Returned whatever path is asked about; set both before installing the desktop.
    std::optional<Application> preferred;
    QList<Application> all;
};

TEST_F(ClipContextMenuTest, OpenWithSaysSoWhenNoApplicationOpensTheFile)
{
    const Desktop::Application player{QStringLiteral("player.desktop"), QStringLiteral("Player")};
    const Desktop::Application viewer{QStringLiteral("viewer.desktop"), QStringLiteral("Viewer")};
    struct Case
    {
        const char *name;
        std::optional<Desktop::Application> preferred;
        QList<Desktop::Application> all;
        QString submenu; // entries, "(off)" after a disabled one
    };
    // The preferred application is listed first and not repeated: with viewer and player known and
    // player preferred, Viewer alone follows the separator.
    const Case cases[] = {
        {"none", std::nullopt, {}, QStringLiteral("No Applications (off)")},
        {"two", player, {viewer, player}, QStringLiteral("Player (default)|-|Viewer")},
    };
    for (const Case &c : cases) {
        ApplicationsDesktop apps;
        apps.preferred = c.preferred;
        apps.all = c.all;
        // The installed desktop is a local of this pass, so the fixture's own one is put back
        // below before it goes out of scope.
        Desktop::install(&apps);
        QString rendered;
        // rightClick renders the top level only, so this callback reads the submenu through its
        // action, without opening it or triggering anything.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                if (action->text() != QStringLiteral("Open With") || !action->menu())
                    continue;
                QStringList items;
                for (QAction *entry : action->menu()->actions()) {
                    items << (entry->isSeparator() ? QStringLiteral("-")
                                                   : entry->text() + (entry->isEnabled() ? QString() : QStringLiteral(" (off)")));
                }
                rendered = items.join(QLatin1Char('|'));
            }
            menu->close();
        });
        const QPoint at = area->grid()->visualRect(area->model()->index(area->model()->rowOf(a).value_or(-1))).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, area->grid()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(area->grid()->viewport(), &event);
        settle();
        Desktop::install(&desktop);
        EXPECT_EQ(rendered, c.submenu) << c.name;
    }
}

TEST_F(ClipContextMenuTest, TagWithAIAsksFirstForClipsThatHoldSomethingAndCancelAITakesThemOut)
{
    BrowserState &browser = window->browser();
    // The clips a request reached: queued, at work, or already failed (this
    // test has no service, so the upload fails at once).
    const auto requested = [this] {
        return column(QStringLiteral("SELECT count(*) FROM mediaItem WHERE aiState IS NOT NULL OR aiError IS NOT NULL"));
    };
    browser.select({a, c});
    // Both clips carry names: the question comes first; Cancel queues nothing.
    rightClick(a, QStringLiteral("Tag with AI for 2"));
    // A single alert covers both clips.
    ASSERT_EQ(alerts.summaries().size(), 1);
    EXPECT_TRUE(alerts.summaries().first().startsWith(QStringLiteral("Tag 2 clips with AI? |")))
        << alerts.summaries().first().toStdString();
    EXPECT_EQ(requested(), QStringLiteral("0"));

    alerts.answers = {0}; // "Tag with AI"
    // The entry is found by its full title, so a wrong count would trigger nothing and the checks
    // below would fail.
    rightClick(a, QStringLiteral("Tag with AI for 2"));
    EXPECT_EQ(alerts.shown.size(), 2u);
    // This query shows that a and c were reached; the total after it shows that b was not.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM mediaItem WHERE id IN ('%1', '%2') "
                                    "AND (aiState IS NOT NULL OR aiError IS NOT NULL)")
                         .arg(a, c)),
              QStringLiteral("2"));
    EXPECT_EQ(requested(), QStringLiteral("2"));

    // A clip with nothing on it is sent at once, without a question.
    sql(QStringLiteral("UPDATE mediaItem SET name = '', description = '' WHERE id = '%1'").arg(b));
    // With nothing selected, the click acts on b alone.
    browser.clearSelection();
    rightClick(b, QStringLiteral("Tag with AI"));
    EXPECT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(requested(), QStringLiteral("3"));

    // Cancel AI takes the clips with a request, and only those, out.
    sql(QStringLiteral("UPDATE mediaItem SET aiState = CASE id WHEN '%1' THEN NULL ELSE 'queued' END, aiError = NULL")
            .arg(b));
    // a and c are queued, b has no request and the errors are cleared, since requested() counts
    // errors too. The selection holds three clips, yet the title must say 2.
    browser.select({a, b, c});
    rightClick(a, QStringLiteral("Cancel AI for 2"));
    EXPECT_EQ(requested(), QStringLiteral("0"));
}

TEST_F(ClipContextMenuTest, QuickLookSelectsTheClickedClipAloneAndPreviewsIt)
{
    BrowserState &browser = window->browser();
    for (const BrowserLayout layout : {BrowserLayout::Grid, BrowserLayout::Table}) {
        SCOPED_TRACE(layout == BrowserLayout::Grid ? "grid" : "table");
        // Closed before each layout, so that being visible later is the work of this pass.
        MediaWindowController::quickView().close();
        browser.setLayout(layout);
        settle();
        // The two selected clips leave out c, so the click has to replace the selection, not add
        // to it.
        browser.select({a, b});
        rightClick(c, QStringLiteral("Quick Look"));
        EXPECT_EQ(browser.selectedItemIDs(), QSet<QString>{c});
        EXPECT_EQ(browser.previewItemID(), c);
        EXPECT_TRUE(MediaWindowController::quickView().isVisible());
        EXPECT_EQ(MediaWindowController::quickView().browser(), &browser);
    }
}

} // namespace
} // namespace frondel::test
