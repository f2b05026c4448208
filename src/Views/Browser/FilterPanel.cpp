/*
 * Stacks the summary and the scrolling builder in one place and pins the panel's height to the
 * page in front. The browser's flag picks the page. The builder's rows are measured again when it
 * reports a change, asks for a new layout or the panel is resized; the last two wait for the event
 * loop, so that the measuring sees the finished layout.
 */
#include "Views/Browser/FilterPanel.h"

#include "Browser/BrowserState.h"
#include "Views/Browser/FilterBuilderView.h"
#include "Views/Browser/FilterSummaryView.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

namespace frondel {

FilterPanel::FilterPanel(LibraryStore &store, BrowserState &browser, int cap, QWidget *parent)
    : QWidget(parent), m_browser(browser), m_cap(cap)
{
    setObjectName(QStringLiteral("filterPanel"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_summary = new FilterSummaryView(store, browser, this);
    m_stack->addWidget(m_summary);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("builderScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Created without a parent because setWidget() makes the scroll area its owner.
    m_builder = new FilterBuilderView(store, browser);
    m_scroll->setWidget(m_builder);
    m_builder->installEventFilter(this);
    m_stack->addWidget(m_scroll);

    connect(&m_browser, &BrowserState::showFilterBuilderChanged, this, &FilterPanel::onShowFilterBuilderChanged);
    connect(m_builder, &FilterBuilderView::contentChanged, this, &FilterPanel::measure);
    // The summary connected to this signal in its own constructor, and Qt calls slots in
    // connection order, so its text is already new when the hint is read here.
    connect(&m_browser, &BrowserState::filtersChanged, this, [this]() {
        if (!showsBuilder())
            setFixedHeight(m_summary->sizeHint().height());
    });
    onShowFilterBuilderChanged();
}

bool FilterPanel::showsBuilder() const { return m_stack->currentWidget() == m_scroll; }

// With a cap of 280, 0 rows' height gives 1, 150 gives 150 and 400 gives 280.
int FilterPanel::areaHeight(int rowsHeight, int cap) { return std::min(cap, std::max(1, rowsHeight)); }

int FilterPanel::builderAreaHeight() const { return areaHeight(m_rowsHeight, m_cap); }

void FilterPanel::onShowFilterBuilderChanged()
{
    if (m_browser.showFilterBuilder()) {
        m_stack->setCurrentWidget(m_scroll);
        measure();
    } else {
        m_stack->setCurrentWidget(m_summary);
        setFixedHeight(m_summary->sizeHint().height());
    }
}

// A layout with wrapping content has a height only for a given width, so the viewport's width is
// used, or the panel's own while the viewport has none. The result is kept even while the summary
// is in front, but resizes the panel only for the builder.
void FilterPanel::measure()
{
    const int width = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : this->width();
    QLayout *layout = m_builder->layout();
    int height = layout && layout->hasHeightForWidth() && width > 0 ? layout->totalHeightForWidth(width)
                                                                     : m_builder->sizeHint().height();
    m_rowsHeight = height;
    if (showsBuilder())
        setFixedHeight(builderAreaHeight());
}

// Only watches: the event still goes on to the builder.
bool FilterPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_builder && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &FilterPanel::measure);
    return QWidget::eventFilter(watched, event);
}

// A new width can wrap the rows differently. Setting the height in measure() may lead back here,
// but setting an unchanged height causes no further resize.
void FilterPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (showsBuilder())
        QTimer::singleShot(0, this, &FilterPanel::measure);
}

} // namespace frondel
