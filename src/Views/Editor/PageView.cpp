/*
 * Switches a stacked layout between a clip page and a plain label. The constructor and both
 * browser signals lead to refresh(), which reads the state afresh and keeps, replaces or drops the
 * clip page.
 */
#include "Views/Editor/PageView.h"

#include "Browser/BrowserState.h"
#include "Views/Common/TextStyle.h"
#include "Views/Editor/ClipPageView.h"

#include <QLabel>
#include <QStackedLayout>

namespace frondel {

PageView::PageView(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    m_stack = new QStackedLayout(this);
    m_nothingOpen = new QLabel(QStringLiteral("Nothing open"), this);
    m_nothingOpen->setAlignment(Qt::AlignCenter);
    m_nothingOpen->setFont(TextStyle::sized(17));
    TextStyle::setColor(m_nothingOpen, TextStyle::secondary(palette()));
    m_stack->addWidget(m_nothingOpen);
    connect(&browser, &BrowserState::pageChanged, this, &PageView::refresh);
    connect(&browser, &BrowserState::pageEntryChanged, this, &PageView::refresh);
    refresh();
}

bool PageView::isShowingNothingOpen() const { return m_stack->currentWidget() == m_nothingOpen; }

void PageView::refresh()
{
    const auto &page = m_browser.page();
    const auto &entry = m_browser.pageEntry();
    // The page and its entry have separate change signals, so one may be ahead of the other. Until
    // both name the same clip, the label is shown.
    if (page && entry && entry->clip.id == page->id) {
        if (m_clipPage && m_clipPage->clipID() == page->id) {
            m_clipPage->update(*page, *entry);
            return;
        }
        // Deleting the old page also takes it out of the stack; when there was none, deleting null
        // does nothing.
        delete m_clipPage;
        m_clipPage = new ClipPageView(m_store, m_browser, *page, *entry, this);
        m_stack->addWidget(m_clipPage);
        m_stack->setCurrentWidget(m_clipPage);
        emit clipPageChanged();
        return;
    }
    m_stack->setCurrentWidget(m_nothingOpen);
    // The signal goes out only if a page was really dropped, so repeated refreshes with nothing
    // open stay quiet.
    if (m_clipPage) {
        delete m_clipPage;
        m_clipPage = nullptr;
        emit clipPageChanged();
    }
}

} // namespace frondel
