#pragma once
// MiniSpinner: the small turning busy indicator (12 px) of the filter rows
// and the relevance footer. It turns only while shown.
//
// GUI thread only.
#include <QTimer>
#include <QWidget>

namespace frondel {

// No Q_OBJECT: it has no signals, slots or properties of its own.
class MiniSpinner final : public QWidget
{
public:
    explicit MiniSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace frondel
