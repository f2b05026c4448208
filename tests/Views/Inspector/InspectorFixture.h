/*
 * Puts a browser listing the All shelf in front of every test and swaps the global alert, desktop
 * and window services for members that tests can inspect. The fakes go in before the library
 * opens, and teardown destroys the inspector first, then takes them out in reverse order. After a
 * write, tests wait through reloaded() for the browser's list to follow, while column() queries
 * the database itself and needs no such wait.
 */
#pragma once
// What the inspector tests share: the browser-state fixture library (six
// clips A–F, see BrowserStateFixture.h) in a real store, the manual clock,
// and recording fakes behind the alert, desktop and window seams.
#include "Browser/PageRequest.h"
#include "Harness/AppTestFixture.h"
#include "Harness/BrowserStateFixture.h"
#include "Support/WindowOpener.h"
#include "Views/Inspector/InspectorView.h"

#include <QApplication>
#include <QTest>
#include <memory>

namespace frondel::test {

class RecordingWindows final : public WindowOpener
{
public:
    void openBrowserWindow(const BrowserRequest &) override {}
    void openPageWindow(const PageRequest &request) override { pages.push_back(request); }
    void openSettings() override {}
    std::vector<PageRequest> pages;
};

class InspectorFixture : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        Alerts::install(&alerts);
        Desktop::install(&desktop);
        WindowOpener::install(&windows);
        openFixtureLibrary();
        browser = &addBrowser();
        browser->setSidebarSelection(SidebarSelection::shelf(Shelf::All));
        // The list fills some time after the shelf is chosen; without this wait entry() could find
        // nothing.
        ASSERT_TRUE(waitUntil([&] { return browser->items().size() == 6; }));
    }

    void TearDown() override
    {
        inspector.reset();
        WindowOpener::install(nullptr);
        Desktop::install(nullptr);
        Alerts::install(nullptr);
        BrowserStateFixture::TearDown();
    }

    // A second call destroys the earlier inspector, so references from previous calls must not be
    // used again.
    InspectorView &makeInspector(BrowserState &state)
    {
        inspector = std::make_unique<InspectorView>(*store, state);
        inspector->resize(300, 900);
        inspector->show();
        return *inspector;
    }

    // Lets the frame's pending comparisons run.
    void settle() { scheduler.advance(std::chrono::milliseconds(InspectorView::kDelayMs)); }

    // Waits for the window's list to reflect a write.
    bool reloaded(const std::function<bool(const BrowserState &)> &done)
    {
        return waitUntil([&] { return done(*browser); });
    }

    // Returns a copy from the browser's list, so it can lag behind the store and does not change
    // with later reloads.
    std::optional<LibraryEntry> entry(const QString &id) const
    {
        for (const LibraryEntry &e : browser->items()) {
            if (e.id() == id)
                return e;
        }
        return std::nullopt;
    }

    QString column(const QString &sql) const
    {
        return store->library()->database()->read([&](Connection &c) {
            Statement s = c.prepare(sql);
            QStringList out;
            while (s.step())
                out << s.value(0).toString();
            return out.join(QLatin1Char(' '));
        });
    }

    FakeAlerts alerts;
    FakeDesktop desktop;
    RecordingWindows windows;
    BrowserState *browser = nullptr;
    std::unique_ptr<InspectorView> inspector;
};

} // namespace frondel::test
