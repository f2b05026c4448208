#pragma once
// StarRating: a scale value (1 to 5, 0 for none) as five symbols in the
// property's style, positions up to the value filled. When interactive, a
// click on position n reports n, or 0 when n is the current value (clicking
// the current value clears it). The widget never changes its own rating:
// the owner sets it again from what was stored.
//
// GUI thread only.
#include "Models/ScaleSymbol.h"

#include <QWidget>

namespace frondel {

class StarRating final : public QWidget
{
    Q_OBJECT

public:
    explicit StarRating(QWidget *parent = nullptr);

    void setRating(int rating);
    int rating() const { return m_rating; }
    void setSymbol(ScaleSymbol symbol);
    ScaleSymbol symbol() const { return m_symbol; }
    void setInteractive(bool interactive);
    bool isInteractive() const { return m_interactive; }

    // The rectangle of position 1…5, for clicks and tests.
    QRect stepRect(int position) const;
    // Whether position 1…5 is drawn filled.
    bool isFilled(int position) const { return position <= m_rating; }

    QSize sizeHint() const override;

signals:
    // The user asked for this value (0: clear).
    void ratingChosen(int rating);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int step() const;

    int m_rating = 0;
    ScaleSymbol m_symbol = ScaleSymbol::Star;
    bool m_interactive = false;
};

} // namespace frondel
