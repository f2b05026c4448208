#pragma once
// FilterSummaryView: the one-line form of the window's filter, shown under
// the filter bar while the builder is folded. A flat button that fills the
// width (the filter mark and the summary text, at most two lines) opens the
// builder; "Clear filters" removes every condition. The text follows the
// filters and the catalog's names.
//
// GUI thread only. `store` and `browser` must outlive it.
#include <QWidget>

class QLabel;
class QPushButton;

namespace frondel {

class BrowserState;
class LibraryStore;

class FilterSummaryView final : public QWidget
{
    Q_OBJECT

public:
    FilterSummaryView(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    QPushButton *editButton() const { return m_edit; }
    QPushButton *clearButton() const { return m_clear; }
    QString summaryText() const;

private:
    void refresh();

    LibraryStore &m_store;
    BrowserState &m_browser;
    QPushButton *m_edit = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_clear = nullptr;
};

} // namespace frondel
