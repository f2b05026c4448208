#pragma once
// GhostClips: the skeleton over the clip area while the browser enters
// another sidebar row and its clips are not there yet: faint blank cards in
// the grid layout, a faint blank table in the table layout. It has no state
// of its own, takes no input and does not move: the varying bar lengths
// depend only on each item's position, so one area always gives one
// picture.
//
// GUI thread only.
#include "Models/BrowserLayout.h"

#include <QWidget>

namespace frondel {

class GhostClips final : public QWidget
{
    Q_OBJECT

public:
    // The grid's cells.
    struct Grid
    {
        int columns = 0;
        double side = 0; // card side; not positive: nothing is drawn
        int rows = 0;
    };

    static constexpr double kPadding = 10;
    static constexpr double kSpacing = 8;
    static constexpr double kHeaderHeight = 24;
    static constexpr double kRowHeight = 38;

    // The pseudo-random fraction in [0, 0.999] of a seed (never negative).
    static double fraction(qint64 seed);
    static Grid grid(double width, double height, double cellSize);
    // Rows under the table's header.
    static int tableRows(double height);

    explicit GhostClips(QWidget *parent = nullptr);

    void setBrowserLayout(BrowserLayout layout);
    BrowserLayout browserLayout() const { return m_layout; }
    void setCellSize(double cellSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintGrid(class QPainter &painter);
    void paintTable(class QPainter &painter);

    BrowserLayout m_layout = BrowserLayout::Grid;
    double m_cellSize = 280;
};

} // namespace frondel
