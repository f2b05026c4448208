#pragma once
// BrowserGridTarget: the clip grid's selection calls, carried out on the
// window's browser state. The grid's click flags have the store's values,
// so they pass through unchanged.
//
// What has no home yet does nothing: there is no clip edit session
// (hasEditSession() is false). A double click asks the active browser
// window to open the clip's page (AppEvents::openPageWindow), and Delete
// leaves the clips as the window's pending deletion, which the window
// confirms before anything is moved.
//
// GUI thread only. The state is borrowed and must outlive the target.
#include "Views/Browser/ClipGridTarget.h"

namespace frondel {

class BrowserState;

class BrowserGridTarget final : public ClipGridTarget
{
public:
    explicit BrowserGridTarget(BrowserState &browser) : m_browser(browser) {}

    QSet<QString> selectedItemIDs() const override;
    void click(const QString &itemID, ClickModifiers modifiers) override;
    void moveSelection(int offset, bool extend) override;
    void selectAll() override;
    void clearSelection() override;
    bool hasEditSession() const override { return false; }
    // An empty set asks nothing.
    void requestDeletion(const QSet<QString> &itemIDs) override;
    // The quick preview window's Space (MediaWindowController::togglePreview).
    void toggleQuickPreview() override;
    void openPage(const QString &itemID) override;

private:
    BrowserState &m_browser;
};

} // namespace frondel
