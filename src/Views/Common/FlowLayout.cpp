/*
 * Breaks a run of measured items into rows and, as a QLayout, gives real widgets their rectangles
 * from those rows. The static arrange() does the wrapping; arrangeItems() feeds it the layout
 * items that are not empty and maps the results back to positions in m_items. heightForWidth(),
 * sizeHint() and setGeometry() all go through arrangeItems(), so the height a parent is told and
 * the placement that follows come from the same rule.
 */
#include "Views/Common/FlowLayout.h"

#include <QWidget>
#include <cmath>

namespace frondel {

QList<FlowLayout::Row> FlowLayout::arrange(int count, const std::function<QSizeF(int)> &ideal, qreal maxWidth,
                                           qreal spacing, const std::function<QSizeF(int, qreal)> &fitted)
{
    QList<Row> rows;
    Row current;
    // x is where the next item would start, so after an item it already includes the gap that
    // follows.
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    // With an infinite width the wrap test below can never be true, which is what yields a single
    // row.
    const bool bounded = std::isfinite(maxWidth);
    for (int index = 0; index < count; ++index) {
        QSizeF size = ideal(index);
        if (bounded && size.width() > maxWidth && fitted)
            size = fitted(index, maxWidth);
        // Width 100, gap 3, items 40, 50 and 30: the second ends at 43 + 50 = 93 and fits, the
        // third would end at 96 + 30 = 126 and wraps. The closed row is 96 - 3 = 93 wide.
        if (x + size.width() > maxWidth && !current.elements.isEmpty()) {
            current.y = y;
            current.height = rowHeight;
            current.width = x - spacing;
            rows.append(std::move(current));
            // A moved-from row has no dependable content, so a new one replaces it before more
            // items are added.
            current = Row();
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        current.elements.append(Element{index, x, size});
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    if (!current.elements.isEmpty()) {
        current.y = y;
        current.height = rowHeight;
        // Takes off the gap after the last item. The clamp matters for an invalid size: a lone
        // width of -1 would otherwise give a negative row.
        current.width = std::max<qreal>(0, x - spacing);
        rows.append(std::move(current));
    }
    return rows;
}

QList<FlowLayout::Row> FlowLayout::arrange(const QList<QSizeF> &sizes, qreal maxWidth, qreal spacing)
{
    return arrange(int(sizes.size()), [&](int i) { return sizes[i]; }, maxWidth, spacing);
}

QSizeF FlowLayout::sizeFor(const QList<Row> &rows, qreal maxWidth)
{
    // Rows are in top-to-bottom order and y includes the gaps, so two rows 20 high with gap 3 give
    // 23 + 20 = 43.
    const qreal height = rows.isEmpty() ? 0 : rows.last().y + rows.last().height;
    if (std::isfinite(maxWidth))
        return QSizeF(maxWidth, height);
    qreal widest = 0;
    for (const Row &row : rows)
        widest = std::max(widest, row.width);
    return QSizeF(widest, height);
}

qreal FlowLayout::rowShift(const Row &row, qreal boundsWidth, Alignment alignment)
{
    if (alignment != Alignment::Trailing)
        return 0;
    return std::max<qreal>(0, boundsWidth - row.width);
}

FlowLayout::FlowLayout(QWidget *parent, qreal spacing, Alignment alignment)
    : QLayout(parent), m_spacing(spacing), m_alignment(alignment)
{
}

FlowLayout::~FlowLayout()
{
    // Deletes only the items still in the list; one removed by takeAt() belongs to its caller.
    qDeleteAll(m_items);
}

void FlowLayout::setFlowSpacing(qreal spacing)
{
    m_spacing = spacing;
    invalidate();
}

void FlowLayout::setFlowAlignment(Alignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so the range check is what ends
    // such loops.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

QList<FlowLayout::Row> FlowLayout::arrangeItems(qreal maxWidth) const
{
    // Hidden widgets take no place; elements keep their index in m_items.
    QList<int> shown;
    for (int i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->isEmpty())
            shown.append(i);
    }
    // Inside both lambdas i counts the shown items only, hence the step through shown to reach
    // m_items.
    QList<Row> rows = arrange(
        int(shown.size()), [&](int i) { return QSizeF(m_items[shown[i]]->sizeHint()); }, maxWidth, m_spacing,
        [&](int i, qreal width) {
            const QLayoutItem *item = m_items[shown[i]];
            // Rounds down so the item is never measured wider than the line: 100.6 becomes 100.
            const int w = int(std::floor(width));
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            return QSizeF(w, h);
        });
    // With item 1 of four hidden, shown is {0, 2, 3} and element 1 becomes 2. setGeometry()
    // indexes m_items with the result.
    for (Row &row : rows) {
        for (Element &element : row.elements)
            element.index = shown[element.index];
    }
    return rows;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Margins wider than the given width leave 0, not a negative width.
    const qreal inner = std::max(0, width - m.left() - m.right());
    const QSizeF size = sizeFor(arrangeItems(inner), inner);
    // Rounds up so a fractional row is not cut off: 42.2 becomes 43.
    return int(std::ceil(size.height())) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSizeF size = sizeFor(arrangeItems(kUnbounded), kUnbounded);
    return QSize(int(std::ceil(size.width())) + m.left() + m.right(),
                 int(std::ceil(size.height())) + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // Any width down to the widest item's minimum works: rows wrap.
    QSize size;
    // Takes the largest width and the largest height separately. The height is that of one item,
    // not of wrapped rows; heightForWidth() accounts for those.
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<Row> rows = arrangeItems(inner.width());
    for (const Row &row : rows) {
        const qreal shift = rowShift(row, inner.width(), m_alignment);
        for (const Element &element : row.elements) {
            // Element x counts from its row and row y from the content's top, so both need the
            // corner inside the margins added.
            const QPointF topLeft(inner.left() + shift + element.x, inner.top() + row.y);
            m_items[element.index]->setGeometry(
                QRect(QPoint(int(std::round(topLeft.x())), int(std::round(topLeft.y()))), element.size.toSize()));
        }
    }
}

} // namespace frondel
