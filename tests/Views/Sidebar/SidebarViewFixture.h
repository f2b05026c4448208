#pragma once
// A sidebar shown over the browser-state fixture library, for the tests
// that drive its rows, menus and drops.
#include "Harness/BrowserStateFixture.h"
#include "Views/Sidebar/SidebarModel.h"
#include "Views/Sidebar/SidebarView.h"

#include <memory>

namespace frondel::test {

class SidebarViewFixture : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
        browser = &addBrowser();
        sidebar = std::make_unique<SidebarView>(*store, *browser);
        sidebar->resize(260, 1000);
        sidebar->show();
    }
    void TearDown() override
    {
        sidebar.reset();
        BrowserStateFixture::TearDown();
    }

    const SidebarModel &model() const { return sidebar->model(); }

    BrowserState *browser = nullptr;
    std::unique_ptr<SidebarView> sidebar;
};

} // namespace frondel::test
