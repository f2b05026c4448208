#pragma once
// RelevanceFooter: the line under the clips while the filter holds a text
// query: a spinner while matching (or while the meaning model loads or
// reads, for a meaning query), else the magnifier mark, and the status
// sentence, which is also its tooltip. It follows the browser's filters,
// searching flag and list, and the embedding indexer's status.
//
// GUI thread only. `store` and `browser` must outlive it.
#include <QWidget>

class QLabel;

namespace frondel {

class BrowserState;
class LibraryStore;
class MiniSpinner;

class RelevanceFooter final : public QWidget
{
    Q_OBJECT

public:
    RelevanceFooter(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    QString sentence() const;
    bool isSpinning() const;

private:
    void refresh();

    LibraryStore &m_store;
    BrowserState &m_browser;
    MiniSpinner *m_spinner = nullptr;
    QLabel *m_mark = nullptr;
    QLabel *m_text = nullptr;
    bool m_spinning = false;
};

} // namespace frondel
