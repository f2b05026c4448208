#pragma once
// ManualMark: the small hand beside a property that is filled by hand, so
// the AI leaves it alone. Drawn in the tertiary text colour; the tooltip
// says what it means. Used by the property editors and the import sheet.
//
// GUI thread only.
#include <QWidget>

namespace frondel {

class ManualMark final : public QWidget
{
    Q_OBJECT

public:
    explicit ManualMark(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace frondel
