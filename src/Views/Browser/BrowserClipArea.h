#pragma once
// BrowserClipArea: the clip area of a browser window's detail column. It
// shows the clip grid of the window's browser state while the list holds
// clips, and the empty-state placeholder (its title, text and buttons
// chosen from the library's counts, the row and its filter) while it holds
// none. The grid asks its selection of the state (BrowserGridTarget) and
// reads its rows from a model the binder keeps current.
//
// Files dropped here go to the window's import sheet (FileDropReader
// decides what counts; a drag of our own clips is refused).
//
// GUI thread only. The store and state must outlive the area.
#include <QWidget>

class QStackedWidget;

namespace frondel {

class BrowserGridBinder;
class BrowserGridTarget;
class BrowserPlaceholder;
class BrowserState;
class ClipGridModel;
class ClipGridView;
class LibraryStore;

class BrowserClipArea final : public QWidget
{
    Q_OBJECT

public:
    BrowserClipArea(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);
    ~BrowserClipArea() override;

    ClipGridView *grid() const { return m_grid; }
    ClipGridModel *model() const { return m_model; }
    BrowserPlaceholder *placeholder() const { return m_placeholder; }
    // Whether the placeholder stands in for the grid now.
    bool showsPlaceholder() const;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void updateEmptyState();

    LibraryStore &m_store;
    BrowserState &m_browser;
    QStackedWidget *m_stack = nullptr;
    ClipGridModel *m_model = nullptr;
    ClipGridView *m_grid = nullptr;
    BrowserPlaceholder *m_placeholder = nullptr;
    BrowserGridTarget *m_target = nullptr; // owned
    BrowserGridBinder *m_binder = nullptr; // child
};

} // namespace frondel
