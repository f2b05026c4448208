#pragma once
// ManualMark: the small hand beside a property that is filled by hand, so
// the AI leaves it alone. Drawn in the tertiary text colour; the tooltip
// says what it means. Used by the property editors and the import sheet.
//
// GUI thread only.
#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace frondel {

class ManualMark final : public QWidget
{
    Q_OBJECT

public:
    explicit ManualMark(QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // The hand, centred in `rect` as large as fits a square, in `color`: for
    // item delegates that draw the mark without a widget.
    static void paintHand(QPainter &painter, const QRectF &rect, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace frondel
