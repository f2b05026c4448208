#pragma once
// FlowLayout: places items left to right and wraps them onto further rows
// when the width runs out, like words in a paragraph. The same gap separates
// neighbours in a row and the rows themselves. Items of one row share the
// row's top edge.
//
// Two faces: arrange(), a pure function over item sizes that the clip card
// uses for painting its pill row, and the QLayout, which the sheets and
// panels use for real widgets (tag buttons, property cards, filter
// controls). Nothing is cached between calls: every size query and every
// placement arranges the items again, so the layout needs no invalidation
// beyond Qt's own.
//
// GUI thread only (as every QLayout).
#include <QLayout>
#include <QList>
#include <QSizeF>
#include <functional>
#include <limits>

namespace frondel {

class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    // Leading starts every row at the left edge; Trailing pushes each row to
    // the right edge (a row wider than the bounds still starts at the left).
    enum class Alignment { Leading, Trailing };

    struct Element
    {
        int index = 0; // position among all items
        qreal x = 0;   // left edge, from the row's start
        QSizeF size;   // the size it was measured at
    };
    struct Row
    {
        qreal y = 0;      // top, from the top of the layout
        qreal height = 0; // the tallest item's height
        qreal width = 0;  // from the first item's left edge to the last's right edge
        QList<Element> elements;
    };

    static constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();

    // Splits items into rows for `maxWidth` (kUnbounded: one row). `ideal`
    // gives an item's ideal size; when that is wider than a finite
    // maxWidth, `fitted` (when given) measures it again at maxWidth so it can
    // shrink to the line. An item always joins a row that is still empty,
    // even when it is wider than the line.
    static QList<Row> arrange(int count, const std::function<QSizeF(int)> &ideal, qreal maxWidth, qreal spacing,
                              const std::function<QSizeF(int, qreal)> &fitted = {});
    static QList<Row> arrange(const QList<QSizeF> &sizes, qreal maxWidth, qreal spacing);
    // The size the rows need for `maxWidth`: the whole finite width (however
    // short the rows), or the widest row when unbounded; the last row's
    // bottom as height; 0 by 0 for no rows under an unbounded width.
    static QSizeF sizeFor(const QList<Row> &rows, qreal maxWidth);
    // Each row's horizontal shift inside bounds `boundsWidth` wide.
    static qreal rowShift(const Row &row, qreal boundsWidth, Alignment alignment);

    explicit FlowLayout(QWidget *parent = nullptr, qreal spacing = 3, Alignment alignment = Alignment::Leading);
    ~FlowLayout() override;

    qreal flowSpacing() const { return m_spacing; }
    void setFlowSpacing(qreal spacing);
    Alignment flowAlignment() const { return m_alignment; }
    void setFlowAlignment(Alignment alignment);

    // QLayout
    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<Row> arrangeItems(qreal maxWidth) const;

    QList<QLayoutItem *> m_items; // owned
    qreal m_spacing;
    Alignment m_alignment;
};

} // namespace frondel
