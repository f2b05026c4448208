#pragma once
// PageView: the content of a page window: the clip page for the clip the
// window's browser state has open (a new ClipPageView, with its own
// controller, for each clip; the same one is kept and updated while the
// clip stays), or "Nothing open" while the state has no page or no entry.
//
// Borrows the store and the browser state. GUI thread only.
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace frondel {

class BrowserState;
class ClipPageView;
class LibraryStore;

class PageView final : public QWidget
{
    Q_OBJECT

public:
    PageView(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    ClipPageView *clipPage() const { return m_clipPage; }
    bool isShowingNothingOpen() const;

signals:
    // Another clip page (or none) is shown.
    void clipPageChanged();

private:
    void refresh();

    LibraryStore &m_store;
    BrowserState &m_browser;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_nothingOpen = nullptr;
    ClipPageView *m_clipPage = nullptr;
};

} // namespace frondel
