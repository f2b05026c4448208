#pragma once
// BrowserClipArea: the clip area of a browser window's detail column. It
// shows the clip grid or the clip table of the window's browser state (by
// the row's layout) while the list holds clips, and the empty-state
// placeholder (its title, text and buttons chosen from the library's
// counts, the row and its filter) while it holds none. The grid asks its
// selection of the state (BrowserGridTarget); grid and table read their
// rows from one model the binder keeps current. Both offer the clip context
// menu and drag clips out the same way. While the browser enters another
// row, a skeleton (GhostClips) lies over the area.
//
// Files dropped here go to the window's import sheet (FileDropReader
// decides what counts; a drag of our own clips is refused); while such a
// drag is over the area an accent outline shows it.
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
class ClipTableModel;
class ClipTableView;
class GhostClips;
class LibraryStore;

class BrowserClipArea final : public QWidget
{
    Q_OBJECT

public:
    BrowserClipArea(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);
    ~BrowserClipArea() override;

    ClipGridView *grid() const { return m_grid; }
    ClipGridModel *model() const { return m_model; }
    ClipTableView *table() const { return m_table; }
    ClipTableModel *tableModel() const { return m_tableModel; }
    GhostClips *ghosts() const { return m_ghosts; }
    // Whether a file drag over the area is shown as a drop target now.
    bool showsDropHighlight() const { return m_dropHighlight; }
    BrowserPlaceholder *placeholder() const { return m_placeholder; }
    // Whether the placeholder stands in for the grid now.
    bool showsPlaceholder() const;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateEmptyState();
    void updateGhosts();
    void setDropHighlight(bool shown);
    // The clip menu for a right click on `itemID`; the table's acts on the
    // first listed clip of its target rows.
    void showClipMenu(const QString &itemID, const QPoint &globalPos, bool firstOfTargets);

    LibraryStore &m_store;
    BrowserState &m_browser;
    QStackedWidget *m_stack = nullptr;
    ClipGridModel *m_model = nullptr;
    ClipGridView *m_grid = nullptr;
    BrowserPlaceholder *m_placeholder = nullptr;
    ClipTableModel *m_tableModel = nullptr;
    ClipTableView *m_table = nullptr;
    GhostClips *m_ghosts = nullptr;
    class QWidget *m_dropOutline = nullptr;
    bool m_dropHighlight = false;
    BrowserGridTarget *m_target = nullptr; // owned
    BrowserGridBinder *m_binder = nullptr; // child
};

} // namespace frondel
