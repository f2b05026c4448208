#pragma once
// HighlightListRow: one highlight in the inspector's list: its name
// (medium weight; an empty name reads "Highlight" in the secondary
// colour), the range "0:05 – 0:12" in the timecode font, and a bar showing
// where it lies in the clip. With a remove action a trash button asks
// "Remove “name”?" first (through the Alerts seam); "Remove Highlight"
// removes, "Cancel" keeps the row. Without one, a press on the row is
// reported (pressed) and moving on by the drag distance asks for the
// highlight to be dragged out (dragRequested).
//
// GUI thread only.
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace frondel {

class FragmentBar;

class HighlightListRow final : public QWidget
{
    Q_OBJECT

public:
    static QString rangeText(double start, double end);
    // The removal question's title: the name, or "this highlight".
    static QString removeTitle(const QString &name);

    HighlightListRow(const QString &name, double start, double end, double duration,
                     std::function<void()> remove = {}, QWidget *parent = nullptr);

    QLabel *nameLabel() const { return m_name; }
    QLabel *rangeLabel() const { return m_range; }
    QToolButton *removeButton() const { return m_remove; }
    FragmentBar *bar() const { return m_bar; }

signals:
    void pressed();
    void dragRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void confirmRemove();

    QString m_nameText;
    std::function<void()> m_removeAction;
    QLabel *m_name = nullptr;
    QLabel *m_range = nullptr;
    QToolButton *m_remove = nullptr;
    FragmentBar *m_bar = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
};

} // namespace frondel
