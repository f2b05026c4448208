#pragma once
// ClipTableView: the clip table of a browser window, over a ClipTableModel.
//
// The table keeps nothing of its own that the browser state holds:
//   - Rows come in the browser's order; the view never sorts. A header
//     click becomes BrowserState::setSortOrder(); the browser's sort order
//     sets the header's indicator (none for relevance or a key no column
//     carries), so the two settle after one exchange.
//   - Columns: visibility, order and width are applied by column id from
//     the current row's TableColumnState; the user's moves and resizes go
//     back to it with set(), and its menuRevision brings changes made
//     elsewhere (the header menu, a reset, a row switch). The header's own
//     saveState() is never used.
//   - Selection: the browser's selection is mirrored as merged row ranges
//     while the table is shown (a hidden table catches up when shown), and
//     a list changed under it never reaches the browser as a selection;
//     the table's own clicks and keys are handed to BrowserState::select()
//     with the anchor first and the clicked or keyboard row last (the lead);
//     every row of the browser's list selected goes to its select all, with
//     the same anchor and lead and no list of ids.
//
// Input: a right press never selects (the context menu acts on the
// selection when it holds the clicked row, else on that row); Space opens
// the quick preview of the lead clip and Delete asks to move the selection to the Trash, both
// passed on with nothing selected; a double click opens the clicked row's
// page; a press on a row dragged 4 px drags the clips out (ClipDrag).
//
// Row height is uniform; while a column wraps, rows are measured as they
// come into view, never all at once.
//
// GUI thread only. The browser state and model must outlive the view.
#include <QHash>
#include <QPoint>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <optional>

namespace frondel {

class BrowserState;
class ClipTableDelegate;
class ClipTableModel;
class TableColumnState;

class ClipTableView final : public QTableView
{
    Q_OBJECT

public:
    ClipTableView(BrowserState &browser, ClipTableModel &model, QWidget *parent = nullptr);

    ClipTableModel &tableModel() const { return m_model; }
    // Loads the current row's column state when needed, tells it the known
    // column ids and applies it (on appearing and on a row change).
    void adoptColumns();
    // Scrolls the clip's row into view.
    void scrollToItem(const QString &itemID);
    // The header menu for a right click on `logicalColumn` (-1: none), for
    // tests and the header's context menu.
    void fillHeaderMenu(class QMenu &menu, int logicalColumn);
    // Every row (the table's own select all), cleared and selected in two
    // steps (see replaceSelection()).
    void selectAll() override;

signals:
    // A right click on a listed clip: the window shows the clip menu.
    void contextMenuRequested(const QString &itemID, const QPoint &globalPos);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    TableColumnState &columns() const;
    void watchColumns();
    void applyColumns();
    void storeColumns();
    void showSortOrder();
    void onHeaderClicked(int logicalIndex);
    void mirrorSelection();
    // The browser's lead as the current row (the selection as it is).
    void mirrorLead();
    // The table's selection replaced by `selection`, cleared first; handed
    // to the browser (as the user's) when `handOver`.
    void replaceSelection(const QItemSelection &selection, bool handOver);
    // Every row selected in the table, of the browser's own list: the
    // browser's select all from `anchor` (empty: none) to `lead` (empty:
    // no current row), as the ids of every row in order would make it.
    void selectEveryRow(const QString &anchor, const QString &lead);
    void startDrag(const QString &itemID);
    void scheduleMeasure();
    void measureVisibleRows();
    void forgetMeasures();

    BrowserState &m_browser;
    ClipTableModel &m_model;
    ClipTableDelegate *m_delegate = nullptr;
    QMetaObject::Connection m_columnsConnection;

    // GUI thread only.
    bool m_applying = false;     // columns or selection set by the view itself
    std::optional<QString> m_anchorID;
    std::optional<QPoint> m_pressPos;
    QString m_pressedID;
    QTimer m_measureTimer;
    QSet<int> m_measuredRows; // rows sized for the wrapped columns
};

} // namespace frondel
