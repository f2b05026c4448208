#pragma once
// A page window: one clip in a window of its own, the clip page beside the
// inspector (exactly 300 wide; the page never narrower than 560). Its state
// registers with the store like a browser window's and becomes the active
// browser when the window is first shown and whenever it becomes active, so
// the menu commands then act on its clip.
//
// Title: the clip's name, or its file name when it has none; "Open" while
// the window has no clip.
//
// The window closes itself when its page goes away after it was shown (the
// clip was deleted or can no longer be read, the library was closed or
// switched). A window whose clip could not be read when it was made starts
// without a page, stays open titled "Open" and shows "Nothing open" until
// the user closes it.
//
// The page pane is the PageView (the clip page, or "Nothing open"), whose
// toolbar items sit in the window's toolbar; beside it the inspector
// (InspectorView), which always shows the page's clip.
//
// GUI thread only. Deletes itself when closed. `store` must outlive it.
#include "Browser/PageRequest.h"

#include <QMainWindow>

class QToolBar;

namespace frondel {

class ColumnSplitter;
class AppMenus;
class BrowserState;
class LibraryStore;
class InspectorView;
class PageView;
class TooltipLayer;

class PageWindow final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 1360;
    static constexpr int kDefaultHeight = 900;
    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 600;
    static constexpr int kPageMinimumWidth = 560;
    static constexpr int kInspectorWidth = 300;

    PageWindow(LibraryStore &store, const PageRequest &request, QWidget *parent = nullptr);

    const PageRequest &request() const { return m_request; }
    BrowserState &browser() const { return *m_browser; }
    AppMenus *menus() const { return m_menus; }
    // The layer drawing the window's tip (TooltipState::of finds its state).
    TooltipLayer *tooltipLayer() const { return m_tooltips; }
    ColumnSplitter *columns() const { return m_columns; }
    // Whether the "Nothing open" placeholder is showing.
    bool isShowingNothingOpen() const;

    PageView *pageView() const { return m_pageView; }
    InspectorView *inspector() const { return m_inspector; }

    // "Open" without a clip, else the clip's name or file name.
    QString pageTitle() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTitle();
    void onPageChanged();
    void placeToolbarContent();

    LibraryStore &m_store;
    const PageRequest m_request;
    BrowserState *m_browser = nullptr;
    AppMenus *m_menus = nullptr;
    TooltipLayer *m_tooltips = nullptr;
    ColumnSplitter *m_columns = nullptr;
    PageView *m_pageView = nullptr;
    InspectorView *m_inspector = nullptr;
    QToolBar *m_toolbar = nullptr;
    bool m_shown = false;
};

} // namespace frondel
