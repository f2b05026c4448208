#pragma once
// The tip of one browser or page window: a short text on a glass panel next
// to a rectangle of the window (its anchor). A view shows a tip by setting
// it on its window's state (TooltipState::of) and hides it by clearing it;
// the window's TooltipLayer draws it.
//
// Any left or right mouse press, key press or wheel turn anywhere in the
// application hides the tips of every window at once. One application event
// filter does this, installed by the first state made and kept for the life
// of the process; it never consumes an event, so the press, key or wheel
// still reaches its target.
//
// No view sets a tip yet; hover help on controls stays QWidget::setToolTip.
//
// Ownership: a child of its window (TooltipLayer makes it). GUI thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <optional>

class QWidget;

namespace frondel {

class TooltipState final : public QObject
{
    Q_OBJECT

public:
    struct Tip
    {
        QString text;
        QRectF anchor; // in the window's coordinates (its top-left is 0,0)

        friend bool operator==(const Tip &, const Tip &) = default;
    };

    explicit TooltipState(QObject *parent = nullptr);

    const std::optional<Tip> &tip() const { return m_tip; }
    // Shows `tip`, or hides the tip with nullopt; an equal value changes
    // nothing.
    void setTip(const std::optional<Tip> &tip);

    // The state of the window `widget` is in; nullptr for a window without
    // one (the settings window), where no tip can be set.
    static TooltipState *of(const QWidget *widget);

    // Whether the application filter that hides every tip is installed.
    static bool isMonitorInstalled();
    // Hides the tip of every window.
    static void hideAll();

signals:
    void tipChanged();

private:
    std::optional<Tip> m_tip;
};

} // namespace frondel
