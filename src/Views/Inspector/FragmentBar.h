#pragma once
// FragmentBar: a 6-point track showing where a time range lies in a clip
// (each highlight row draws one). The duration is taken as at least 0.001 s
// (an unknown or zero length never divides by zero); a start that is not a
// number counts as 0; the range is never thinner than 3 points, so a very
// short one stays visible.
//
// GUI thread only.
#include <QColor>
#include <QWidget>

namespace frondel {

class FragmentBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 6;
    static constexpr qreal kMinimumRangeWidth = 3;

    // The range's left edge and width in a bar `width` wide.
    struct Span
    {
        qreal x = 0;
        qreal width = 0;
        friend bool operator==(const Span &, const Span &) = default;
    };
    static Span span(double start, double end, double duration, qreal width);

    FragmentBar(double start, double end, double duration, bool highlighted, const QColor &color,
                QWidget *parent = nullptr);
    void setRange(double start, double end, double duration);

    QSize sizeHint() const override { return {100, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_start;
    double m_end;
    double m_duration;
    bool m_highlighted;
    QColor m_color;
};

} // namespace frondel
