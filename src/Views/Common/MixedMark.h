#pragma once
// MixedMark: the small "MIXED" capsule beside a property, a name or a
// description whose values differ across the clips being shown.
//
// GUI thread only.
#include <QWidget>

namespace frondel {

class MixedMark final : public QWidget
{
    Q_OBJECT

public:
    explicit MixedMark(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace frondel
