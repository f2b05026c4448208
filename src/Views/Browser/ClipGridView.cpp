/*
 * Lays out clips as square cards in a scrolling grid, paints the ones on screen, and turns mouse
 * and keys into calls on a target that owns the selection. The layout is the column count and cell
 * size, set together by relayout() whenever the model's rows or the width change; painting, hit
 * testing and scrolling all compute from those two, with no rectangle stored per clip. A click
 * reaches the target, and the grid hears of the result through the model's signals. Hovering feeds
 * the arming object, and the shared coordinator's active id then decides whether a preview widget
 * lies over a card.
 */
#include "Views/Browser/ClipGridView.h"

#include "Browser/ClipDrag.h"

#include "Views/Browser/ClipCardDelegate.h"
#include "Views/Browser/ClipGridModel.h"
#include "Playback/HoverPlaybackCoordinator.h"
#include "Views/Editor/HoverPreviewView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <climits>
#include <cmath>

namespace frondel {

namespace {

// The timer is single shot, so this is the wait after a paint that reported animated rectangles,
// not a steady beat.
constexpr int kAnimationInterval = 80; // ms between spinner frames

} // namespace

// The most columns that fit at the full thumbnail size. N cells have only N - 1 gaps, so one
// spacing is added to the width before dividing by size plus spacing. Were the size 100 and
// spacing and padding both 10, a width of 470 would give (470 - 20 + 10) / 110 = 4.18, so 4
// columns.
int ClipGridView::columnCountFor(qreal width)
{
    const double quotient = (width - 2 * kPadding + kSpacing) / (kThumbnailSize + kSpacing);
    // Checked before the cast, since converting NaN or a value beyond int is undefined. A viewport
    // narrower than one card still gets one column, which keeps the divisions by the column count
    // valid.
    if (!std::isfinite(quotient) || quotient >= double(INT_MAX) || quotient < 1)
        return 1;
    return int(quotient); // truncates towards zero
}

// Shares the width left after padding and gaps among the columns, so the cards stretch to fill the
// line. With size 100, spacing and padding 10, width 470 and 4 columns: (470 - 20 - 30) / 4 = 105.
// The floor of 1 keeps the cell positive when the viewport is narrower than its padding.
qreal ClipGridView::cellSizeFor(qreal width, int columns)
{
    columns = std::max(1, columns);
    return std::max<qreal>(1, (width - 2 * kPadding - kSpacing * (columns - 1)) / columns);
}

ClipGridView::ClipGridView(QWidget *parent) : QAbstractItemView(parent), m_delegate(new ClipCardDelegate(this))
{
    setItemDelegate(m_delegate);
    // Qt's own selection stays off because the target holds the real one; the cards learn theirs
    // from the model.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFrameShape(QFrame::NoFrame);
    // A bar that came and went would change the viewport's width, and with it the columns and the
    // content height that decides whether a bar is needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar's value is used directly as a pixel offset throughout the geometry code.
    setVerticalScrollMode(ScrollPerPixel);
    setAutoScroll(false);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Promises Qt that each paint covers every exposed pixel, which paintEvent() keeps by filling
    // the background first, gaps included.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    viewport()->setMouseTracking(true);
    m_arming = new HoverArming(HoverPlaybackCoordinator::shared(), this);
    connect(&HoverPlaybackCoordinator::shared(), &HoverPlaybackCoordinator::activeIDChanged, this,
            &ClipGridView::syncHoverPreview);

    m_animation.setSingleShot(true);
    m_animation.setInterval(kAnimationInterval);
    // The region is emptied before the repaint, and that paint fills it again with whatever still
    // animates. The cycle ends by itself once a paint reports no rectangles.
    connect(&m_animation, &QTimer::timeout, this,
            [this] { viewport()->update(std::exchange(m_animatedRegion, QRegion())); });
}

ClipGridView::~ClipGridView()
{
    // A grid that goes away stops the preview of its cards.
    if (m_hoverView)
        HoverPlaybackCoordinator::shared().disarm(m_hoverView->clipID());
    // The pointer may rest on a card that has no preview yet, so the hovered id is disarmed as
    // well as the one playing.
    if (!m_hoveredID.isEmpty())
        HoverPlaybackCoordinator::shared().disarm(m_hoveredID);
}

void ClipGridView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    if (m_clips)
        disconnect(m_clips, nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    // Null for any other kind of model: the cards are still laid out and painted, but hover
    // previews and scrolling to an id do nothing.
    m_clips = qobject_cast<ClipGridModel *>(model);
    if (model) {
        const auto changed = [this] { relayout(); };
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::rowsMoved, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        // The preview is a widget of its own that draws the card's overlay on top of the video, so
        // it has to be repainted when the card's values change.
        connect(model, &QAbstractItemModel::dataChanged, this, [this] {
            if (m_hoverView)
                m_hoverView->update();
        });
    }
    if (m_clips)
        connect(m_clips, &ClipGridModel::selectedItemIDsChanged, this, &ClipGridView::onSelectionChanged);
    relayout();
}

// ---------------------------------------------------------------------------
// Geometry

void ClipGridView::relayout()
{
    // The order matters: the scroll range depends on the new columns and cell size, and the hover
    // checks depend on the scroll position, which may be clamped when the range shrinks. The
    // signal goes out last, when the whole layout agrees.
    const qreal width = viewport()->width();
    const int columns = columnCountFor(width);
    m_cellSize = cellSizeFor(width, columns);
    const bool columnsChanged = columns != m_columns;
    m_columns = columns;
    updateGeometries();
    viewport()->update();
    checkHoverCards();
    if (columnsChanged)
        emit columnCountChanged(m_columns);
}

int ClipGridView::contentHeight() const
{
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    if (count == 0)
        return int(2 * kPadding);
    // Rounds up to whole lines: 10 clips in 4 columns make (10 + 3) / 4 = 3 lines. Computed in 64
    // bits so the addition can't overflow.
    const qint64 rows = (qint64(count) + m_columns - 1) / m_columns;
    return int(std::ceil(2 * kPadding + rows * m_cellSize + (rows - 1) * kSpacing));
}

QRectF ClipGridView::cellRect(int row) const
{
    const int column = row % m_columns;
    const qint64 line = row / m_columns;
    return QRectF(kPadding + column * (m_cellSize + kSpacing), kPadding + line * (m_cellSize + kSpacing), m_cellSize,
                  m_cellSize);
}

void ClipGridView::updateGeometries()
{
    const int viewportHeight = viewport()->height();
    verticalScrollBar()->setPageStep(viewportHeight);
    verticalScrollBar()->setSingleStep(std::max(1, int(m_cellSize / 4)));
    // The maximum is the part of the content that does not fit, or 0 when it all does. A smaller
    // range pulls the current value in, which scrolls the view.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewportHeight));
    QAbstractItemView::updateGeometries();
}

// Rounds the edges rather than the size, so cards may differ by a pixel but stay aligned. QRect's
// corners are inclusive, hence the - 1: a cell from 120.4 to 220.8 covers pixels 120 to 220.
QRect ClipGridView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model())
        return QRect();
    const QRectF cell = cellRect(index.row()).translated(0, -verticalOffset());
    // Whole pixels that neither overlap nor leave gaps between neighbours.
    return QRect(QPoint(int(std::lround(cell.left())), int(std::lround(cell.top()))),
                 QPoint(int(std::lround(cell.right())) - 1, int(std::lround(cell.bottom())) - 1));
}

QModelIndex ClipGridView::indexAt(const QPoint &point) const
{
    if (!model())
        return QModelIndex();
    const qreal x = point.x() - kPadding;
    const qreal y = point.y() + verticalOffset() - kPadding;
    if (x < 0 || y < 0)
        return QModelIndex();
    const qreal pitch = m_cellSize + kSpacing;
    const qint64 column = qint64(x / pitch);
    const qint64 line = qint64(y / pitch);
    if (column >= m_columns || x - column * pitch >= m_cellSize || y - line * pitch >= m_cellSize)
        return QModelIndex(); // in a gap or beyond the last column
    const qint64 row = line * m_columns + column;
    // The last line may be only partly filled; a point on one of its empty places hits nothing.
    if (row >= model()->rowCount(rootIndex()))
        return QModelIndex();
    return model()->index(int(row), 0, rootIndex());
}

// Empty when the point is on no card, since an invalid index yields an invalid value; callers use
// that as their test.
QString ClipGridView::itemAt(const QPoint &point) const
{
    return indexAt(point).data(ClipGridModel::IdRole).toString();
}

void ClipGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const QRectF cell = cellRect(index.row());
    const int offset = verticalOffset();
    const int height = viewport()->height();
    int value = offset;
    switch (hint) {
    // Moves as little as possible, and not at all when the card is fully in view. Rounding goes
    // outwards so that a fractional edge is not cut off. A card reaching past both edges is
    // aligned by its top, which is tested first.
    case EnsureVisible:
        if (cell.top() < offset)
            value = int(std::floor(cell.top()));
        else if (cell.bottom() > offset + height)
            value = int(std::ceil(cell.bottom())) - height;
        break;
    case PositionAtTop:
        value = int(std::floor(cell.top()));
        break;
    case PositionAtBottom:
        value = int(std::ceil(cell.bottom())) - height;
        break;
    case PositionAtCenter:
        value = int(std::lround(cell.center().y() - height / 2.0));
        break;
    }
    // The value may lie outside the range, as when centring a card of the first line; the scroll
    // bar clamps it.
    verticalScrollBar()->setValue(value);
}

void ClipGridView::scrollToItem(const QString &itemID)
{
    if (!m_clips)
        return;
    if (const auto row = m_clips->rowOf(itemID))
        scrollTo(m_clips->index(*row), EnsureVisible);
}

QModelIndex ClipGridView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return QModelIndex(); // keys go to the target, never to a current index
}

void ClipGridView::scrollContentsBy(int dx, int dy)
{
    // Move the painted pixels and paint only the strip that came into view.
    // (The item view's own handling repaints the whole viewport on every
    // step here; the grid has no editors or dirty regions to carry along.)
    viewport()->scroll(dx, dy);
    // Scrolling sends no mouse move, so the card under a resting pointer has to be looked up again
    // here.
    checkHoverCards();
}

int ClipGridView::horizontalOffset() const
{
    return 0;
}

int ClipGridView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool ClipGridView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void ClipGridView::setSelection(const QRect &, QItemSelectionModel::SelectionFlags)
{
    // The selection belongs to the target.
}

QRegion ClipGridView::visualRegionForSelection(const QItemSelection &) const
{
    return QRegion();
}

// ---------------------------------------------------------------------------
// Painting

std::pair<qint64, qint64> ClipGridView::linesIn(const QRect &rect) const
{
    const qreal pitch = m_cellSize + kSpacing;
    const qreal top = rect.top() + verticalOffset() - kPadding;
    const qreal bottom = rect.bottom() + 1 + verticalOffset() - kPadding;
    // Both ends are inclusive, and a line counts even if only the gap below it is touched. The
    // last may lie past the end of the list, and is -1 for a rectangle wholly within the top
    // padding, so callers must cope with both.
    return {std::max<qint64>(0, qint64(std::floor(top / pitch))), qint64(std::floor(bottom / pitch))};
}

void ClipGridView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // The item view repaints the union of every changed cell's rectangle,
    // asking for each one: for a change to every clip of a big library (its
    // values arriving with the whole list) that was a rectangle per clip on
    // the GUI thread. Only the cells on screen can need painting, so the
    // range is cut to them first; the grid has no editors to refresh.
    if (topLeft.isValid() && bottomRight.isValid() && topLeft.row() != bottomRight.row() && m_columns > 0) {
        const auto [firstLine, lastLine] = linesIn(viewport()->rect());
        const qint64 first = std::max<qint64>(topLeft.row(), firstLine * m_columns);
        const qint64 last = std::min<qint64>(bottomRight.row(), (lastLine + 1) * m_columns - 1);
        if (first > last)
            return;
        QAbstractItemView::dataChanged(topLeft.siblingAtRow(int(first)), bottomRight.siblingAtRow(int(last)), roles);
        return;
    }
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ClipGridView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Base));
    if (!model())
        return;
    const int count = model()->rowCount(rootIndex());
    const auto [firstLine, lastLine] = linesIn(exposed);

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (qint64 line = firstLine; line <= lastLine; ++line) {
        for (int column = 0; column < m_columns; ++column) {
            const qint64 row = line * m_columns + column;
            // Leaves only the inner loop; lines past the end of the list then stop at their first
            // column.
            if (row >= count)
                break;
            const QModelIndex index = model()->index(int(row), 0, rootIndex());
            option.rect = visualRect(index);
            if (!option.rect.intersects(exposed))
                continue;
            m_delegate->paint(&painter, option, index);
        }
    }
    for (const QRect &rect : m_delegate->takeAnimatedRects())
        m_animatedRegion += rect;
    // A running timer is not restarted, or frequent paints would keep putting the next frame off.
    // Rectangles added meanwhile are part of the region it will repaint.
    if (!m_animatedRegion.isEmpty() && !m_animation.isActive())
        m_animation.start();
}

void ClipGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    relayout();
}

void ClipGridView::showEvent(QShowEvent *event)
{
    QAbstractItemView::showEvent(event);
    relayout();
    // Only the first showing takes the focus; later ones leave it where it is.
    if (!m_shownOnce) {
        m_shownOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void ClipGridView::onSelectionChanged()
{
    // A new, non-empty selection (made anywhere) brings the keys here.
    if (m_clips && !m_clips->selectedItemIDs().isEmpty())
        setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Mouse

void ClipGridView::press(QMouseEvent *event, int clickCount)
{
    event->accept();
    m_arming->mousePressed();
    if (!m_target || event->button() != Qt::LeftButton)
        return; // a right click never changes the selection
    const QString id = itemAt(event->position().toPoint());
    m_collapseOnRelease = false;
    if (id.isEmpty()) {
        m_pressedID.clear();
        m_target->clearSelection();
        setFocus(Qt::MouseFocusReason);
        return;
    }
    // Recorded before the early return below, because the release and a drag need it even when no
    // click has been sent yet.
    m_pressedID = id;
    m_pressPos = event->position().toPoint();
    m_pressCount = clickCount;
    const ClipGridTarget::ClickModifiers modifiers = ClipGridTarget::clickModifiers(event->modifiers());
    if (!modifiers) {
        // With three clips selected, a plain press on one of them sends nothing yet: a drag then
        // carries all three, while a release without a drag sends the click. Modified presses go
        // to the target at once.
        const QSet<QString> selected = m_target->selectedItemIDs();
        if (selected.size() >= 2 && selected.contains(id)) {
            // Keep the selection whole until the release: it may be dragged.
            m_collapseOnRelease = true;
            return;
        }
    }
    m_target->click(id, modifiers);
}

void ClipGridView::mousePressEvent(QMouseEvent *event)
{
    press(event, 1);
}

void ClipGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double click as this event.
    press(event, 2);
}

void ClipGridView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    updateHover(event->position().toPoint());
    if (m_pressedID.isEmpty() || !(event->buttons() & Qt::LeftButton))
        return;
    // 4 px in any direction (squared distance 16), not Qt's own distance.
    const QPoint moved = event->position().toPoint() - m_pressPos;
    if (!ClipDrag::passesThreshold(moved.x(), moved.y()))
        return;
    // Taking the id ends the press, so it asks for at most one drag, and its release neither opens
    // a page nor clicks.
    const QString id = std::exchange(m_pressedID, QString());
    m_collapseOnRelease = false; // a drag never collapses the selection
    emit dragRequested(id);
}

void ClipGridView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || m_pressedID.isEmpty())
        return;
    const QString id = std::exchange(m_pressedID, QString());
    const bool collapse = std::exchange(m_collapseOnRelease, false);
    if (!m_target)
        return;
    // The page wins over a pending collapse. A plain press that already sent its click needs
    // nothing more here.
    if (m_pressCount == 2)
        m_target->openPage(id);
    else if (collapse)
        m_target->click(id, {});
}

void ClipGridView::contextMenuEvent(QContextMenuEvent *event)
{
    const QString id = itemAt(event->pos());
    if (id.isEmpty()) {
        // Ignored so the event goes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    emit contextMenuRequested(id, event->globalPos());
}

// ---------------------------------------------------------------------------
// Keys

bool ClipGridView::handleKey(int key, Qt::KeyboardModifiers modifiers, bool perform)
{
    if (!m_target)
        return false;
    const bool extend = modifiers & Qt::ShiftModifier;
    int offset = 0;
    switch (key) {
    case Qt::Key_Left:
        offset = -1;
        break;
    case Qt::Key_Right:
        offset = 1;
        break;
    case Qt::Key_Up:
        offset = -m_columns;
        break;
    case Qt::Key_Down:
        offset = m_columns;
        break;
    case Qt::Key_Space:
        if (perform)
            m_target->toggleQuickPreview();
        return true;
    case Qt::Key_Escape:
        if (m_target->hasEditSession())
            return false;
        if (perform)
            m_target->clearSelection();
        return true;
    case Qt::Key_A:
        // Exactly Ctrl, with the keypad flag disregarded; Ctrl+Shift+A is left to others.
        if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        if (perform)
            m_target->selectAll();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        const QSet<QString> selected = m_target->selectedItemIDs();
        // With nothing selected the key is not taken, so it can still serve elsewhere.
        if (selected.isEmpty())
            return false;
        if (perform)
            m_target->requestDeletion(selected);
        return true;
    }
    default:
        return false;
    }
    if (perform)
        m_target->moveSelection(offset, extend);
    return true;
}

bool ClipGridView::event(QEvent *event)
{
    // Qt asks this before it triggers a shortcut. Accepting makes the key arrive as a normal press
    // in keyPressEvent() even if a window shortcut uses it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(key->key(), key->modifiers(), false)) {
            key->accept();
            return true;
        }
    }
    return QAbstractItemView::event(event);
}

void ClipGridView::keyPressEvent(QKeyEvent *event)
{
    // The base class is not called, so its type-to-search and current-index handling stay out of
    // the way. Keys not taken go on to the parent.
    event->setAccepted(handleKey(event->key(), event->modifiers(), true));
}

bool ClipGridView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        updateHover(std::nullopt);
    return QAbstractItemView::viewportEvent(event);
}

// ---------------------------------------------------------------------------
// Hover playback

HoverPreviewView *ClipGridView::hoverPreview() const { return m_hoverView.data(); }

void ClipGridView::updateHover(const std::optional<QPoint> &pointer)
{
    if (!m_arming)
        return;
    // Kept even if the card is the same, so checkHoverCards() can later ask what lies under the
    // pointer.
    m_pointer = pointer;
    const QString id = pointer ? itemAt(*pointer) : QString();
    if (id == m_hoveredID)
        return;
    // The old card is reported as left before the new one is entered. The member already holds the
    // new id by then.
    const QString left = std::exchange(m_hoveredID, id);
    if (!left.isEmpty())
        m_arming->hoverChanged(left, false, false);
    if (id.isEmpty())
        return;
    // Playable only if the row is known and a media path is found for it; the hover is reported
    // either way.
    bool playable = false;
    if (m_clips && m_mediaPath) {
        if (const auto row = m_clips->rowOf(id))
            playable = m_mediaPath(m_clips->entryAt(*row)).has_value();
    }
    m_arming->hoverChanged(id, true, playable);
}

// A card partly in view counts as visible, and an id not in the list does not.
bool ClipGridView::isCardVisible(const QString &itemID) const
{
    if (!m_clips)
        return false;
    const auto row = m_clips->rowOf(itemID);
    return row && visualRect(m_clips->index(*row)).intersects(viewport()->rect());
}

void ClipGridView::checkHoverCards()
{
    if (!m_arming)
        return;
    // A card that scrolled away or left the list stops arming and playing.
    if (!m_hoveredID.isEmpty() && !isCardVisible(m_hoveredID)) {
        // Emptying the hovered id also makes the lookup below treat whatever card is there as
        // newly entered.
        m_arming->cardGone(std::exchange(m_hoveredID, QString()));
    }
    if (m_hoverView && !isCardVisible(m_hoverView->clipID()))
        m_arming->cardGone(m_hoverView->clipID());
    // What lies under a pointer that stood still while the grid moved.
    if (m_pointer)
        updateHover(m_pointer);
    placeHoverPreview();
}

void ClipGridView::syncHoverPreview()
{
    // Brings the preview in line with the coordinator's active id: one for another clip is deleted
    // first, one already right is kept, and a missing one is made. At most one exists per grid.
    const std::optional<QString> &active = HoverPlaybackCoordinator::shared().activeID();
    if (m_hoverView && (!active || m_hoverView->clipID() != *active)) {
        delete m_hoverView.data();
        m_hoverView = nullptr;
    }
    if (!active || m_hoverView || !m_clips || !m_mediaPath)
        return;
    const auto row = m_clips->rowOf(*active);
    if (!row)
        return; // another grid's card
    const LibraryEntry &entry = m_clips->entryAt(*row);
    const std::optional<QString> path = m_mediaPath(entry);
    if (!path)
        return;
    // Copied because `active` refers to the coordinator's own value, which changes while the
    // overlay painter below lives on.
    const QString id = *active;
    m_hoverView = new HoverPreviewView(*path, entry.hoverRange(), id, viewport());
    m_hoverView->setOverlayPainter([this, id](QPainter &painter, const QRect &rect) {
        // The row is looked up at each paint, since the clip may have moved or left the list after
        // the preview was made.
        const auto current = m_clips ? m_clips->rowOf(id) : std::nullopt;
        if (!current)
            return;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = rect;
        m_delegate->paintOverThumbnail(&painter, option, m_clips->index(*current));
    });
    placeHoverPreview();
}

void ClipGridView::placeHoverPreview()
{
    if (!m_hoverView || !m_clips)
        return;
    // A clip no longer listed leaves the geometry as it was.
    if (const auto row = m_clips->rowOf(m_hoverView->clipID()))
        m_hoverView->setGeometry(visualRect(m_clips->index(*row)));
}

} // namespace frondel
