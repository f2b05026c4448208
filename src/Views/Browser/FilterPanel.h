#pragma once
// FilterPanel: the area under the filter bar that shows the window's filter
// as the one-line summary while the builder is folded, or as the builder
// while it is open. The builder scrolls inside an area exactly as tall as
// its rows (at least 1 px) up to `cap`, and from then on stays `cap` high.
// The panel switches with the browser's showFilterBuilder.
//
// GUI thread only. `store` and `browser` must outlive it.
#include <QWidget>

class QScrollArea;
class QStackedLayout;

namespace frondel {

class BrowserState;
class FilterBuilderView;
class FilterSummaryView;
class LibraryStore;

class FilterPanel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCap = 280;

    FilterPanel(LibraryStore &store, BrowserState &browser, int cap = kCap, QWidget *parent = nullptr);

    FilterBuilderView *builder() const { return m_builder; }
    FilterSummaryView *summary() const { return m_summary; }
    QScrollArea *scrollArea() const { return m_scroll; }
    bool showsBuilder() const;
    // The builder area's height: min(cap, max(1, rowsHeight)).
    int builderAreaHeight() const;
    static int areaHeight(int rowsHeight, int cap);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onShowFilterBuilderChanged();
    void measure();

    BrowserState &m_browser;
    int m_cap;
    int m_rowsHeight = 0;
    QStackedLayout *m_stack = nullptr;
    FilterSummaryView *m_summary = nullptr;
    QScrollArea *m_scroll = nullptr;
    FilterBuilderView *m_builder = nullptr;
};

} // namespace frondel
