#pragma once
// ClipGridView: the grid of clip cards. Square cells of one size fill the
// width in as many columns as fit (each at least the nominal 280 wide, but
// always one), 8 apart, inside a 10-wide margin; cells stretch with the
// window. Geometry is arithmetic on the row number, so layout, hit testing
// and painting cost the same for ten clips or a hundred thousand: only the
// visible cells are asked for data and painted (by ClipCardDelegate).
//
// Selection is not the view's: it shows the model's IsSelectedRole and
// turns mouse and keys into calls on a ClipGridTarget:
// - a plain click selects; Ctrl toggles; Shift extends; both at mouse-down;
// - a plain click on a member of a multi-selection waits for the release,
//   so the selection can still be dragged; a drag or a double click cancels
//   that collapse;
// - a double click opens the clip at its release; a right click never
//   changes the selection (it asks for the context menu);
// - a click on the empty area clears the selection and focuses the grid;
// - arrows move the lead (up and down by a row), Shift extends; Space toggles
//   the quick preview; Escape clears the selection unless a clip edit is
//   under way; Ctrl+A selects all; Delete and Backspace ask to move the
//   selection to the Trash. A key not handled passes on to the window (and
//   its shortcuts); handled keys are claimed before the window's shortcuts.
//
// Hover playback: resting the pointer on a card for 350 ms (HoverArming)
// makes its clip the process's active hover clip; the grid then lays one
// HoverPreviewView over that card's square, moved with scrolling and
// layout. Leaving the card, scrolling it away or losing it from the list
// stops it; a mouse press calls off a waiting arm only. Cards arm only when
// the media path resolver gives their file (none without a library).
//
// GUI thread only. The target is borrowed: it must outlive the view or be
// replaced first (setTarget(nullptr) makes the grid ignore input).
#include "Views/Browser/ClipGridTarget.h"

#include <QAbstractItemView>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>
#include <QRegion>
#include <QString>
#include <QTimer>

namespace frondel {

class ClipCardDelegate;
class ClipGridModel;
class HoverArming;
class HoverPreviewView;
struct LibraryEntry;

class ClipGridView : public QAbstractItemView
{
    Q_OBJECT

public:
    static constexpr qreal kThumbnailSize = 280; // nominal card width
    static constexpr qreal kPadding = 10;        // around the grid
    static constexpr qreal kSpacing = 8;         // between cells and rows

    // max(1, ⌊(width − 20 + 8) / (280 + 8)⌋); 1 for a width that gives no
    // usable number.
    static int columnCountFor(qreal width);
    // (width − 20 − 8·(columns − 1)) / columns.
    static qreal cellSizeFor(qreal width, int columns);

    explicit ClipGridView(QWidget *parent = nullptr);
    ~ClipGridView() override;

    // The model must be a ClipGridModel (its IdRole and selection signal
    // are used); the delegate is made by the view.
    void setModel(QAbstractItemModel *model) override;
    void setTarget(ClipGridTarget *target) { m_target = target; }
    ClipGridTarget *target() const { return m_target; }
    ClipCardDelegate *cardDelegate() const { return m_delegate; }
    // The original file a clip's hover preview plays; none: the card never
    // arms (no library open, or a path outside the library).
    using MediaPathResolver = std::function<std::optional<QString>(const LibraryEntry &entry)>;
    void setMediaPathResolver(MediaPathResolver resolver) { m_mediaPath = std::move(resolver); }
    // The hover preview laid over the active card, if it is one of ours.
    HoverPreviewView *hoverPreview() const;
    HoverArming &hoverArming() const { return *m_arming; }

    int columnCount() const { return m_columns; }
    qreal cellSize() const { return m_cellSize; }
    // Scrolls by the least amount that shows the clip's cell whole; nothing
    // when the clip is not in the list.
    void scrollToItem(const QString &itemID);
    // The clip under a viewport point (empty on the backdrop).
    QString itemAt(const QPoint &point) const;

    // QAbstractItemView
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

signals:
    void columnCountChanged(int columns);
    // A right click (or the menu key) on a cell: the window shows the clip
    // context menu. The selection is unchanged.
    void contextMenuRequested(const QString &itemID, const QPoint &globalPos);
    // The pointer moved far enough with the button down on a cell: the
    // window starts dragging the clip (or the selection it belongs to).
    void dragRequested(const QString &itemID);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The handling of a key: whether it is handled, and (when `perform`)
    // what it does.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool perform);
    void press(QMouseEvent *event, int clickCount);
    void relayout();
    void onSelectionChanged();
    QRectF cellRect(int row) const; // in content coordinates
    // The first and last lines of cells a viewport rectangle meets (the
    // last may lie past the list's end).
    std::pair<qint64, qint64> linesIn(const QRect &rect) const;
    // Hover playback.
    void updateHover(const std::optional<QPoint> &pointer);
    void checkHoverCards();
    void syncHoverPreview();
    void placeHoverPreview();
    bool isCardVisible(const QString &itemID) const;
    int contentHeight() const;

    ClipCardDelegate *m_delegate;   // owned (QObject child)
    ClipGridModel *m_clips = nullptr; // the model, when it is a ClipGridModel
    ClipGridTarget *m_target = nullptr;
    int m_columns = 1;
    qreal m_cellSize = kThumbnailSize;
    bool m_shownOnce = false;

    // The gesture under way: the pressed cell (empty: none), where it was
    // pressed, its click count, and whether the release should collapse a
    // multi-selection to that cell.
    QString m_pressedID;
    QPoint m_pressPos;
    int m_pressCount = 0;
    bool m_collapseOnRelease = false;

    // Hover playback: the card under the pointer, where the pointer last
    // was (none: outside), the arming of this grid and the preview shown.
    HoverArming *m_arming = nullptr; // child
    MediaPathResolver m_mediaPath;
    QString m_hoveredID;
    std::optional<QPoint> m_pointer;
    QPointer<HoverPreviewView> m_hoverView;

    QTimer m_animation; // repaints cells with a spinner
    QRegion m_animatedRegion;
};

} // namespace frondel
