/*
 * Sets up a horizontal splitter whose columns keep at least their minimum size and whose handles
 * paint themselves as a flat line.
 */
#include "Views/App/ColumnSplitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace frondel {

namespace {

class DividerHandle final : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    // Fills the whole handle without calling the base class, so the style's own grip is not drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Mid));
    }
};

} // namespace

ColumnSplitter::ColumnSplitter(QWidget *parent) : QSplitter(Qt::Horizontal, parent)
{
    setChildrenCollapsible(false);
    setHandleWidth(1);
}

void ColumnSplitter::addColumn(QWidget *column, int stretch)
{
    addWidget(column);
    const int index = indexOf(column);
    // The splitter's own default would still let a column collapse.
    setCollapsible(index, false);
    setStretchFactor(index, stretch);
}

// QSplitter calls this when a widget is added, and the handle becomes its child.
QSplitterHandle *ColumnSplitter::createHandle() { return new DividerHandle(orientation(), this); }

} // namespace frondel
