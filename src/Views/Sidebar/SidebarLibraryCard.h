#pragma once
// LibraryCard: the card above the sidebar list that stands for the Library
// shelf (clips marked Ready): "Library" with its count. Clicking it chooses
// the Library shelf; it looks selected while that shelf is the browser's
// pending row, or its current row when none is pending.
//
// GUI thread only.
#include <QAbstractButton>

namespace frondel {

class BrowserState;

class LibraryCard final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LibraryCard(BrowserState &browser, QWidget *parent = nullptr);

    int count() const { return m_count; }
    bool isSelected() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();

    BrowserState &m_browser;
    int m_count = 0;
    bool m_hovering = false;
};

} // namespace frondel
