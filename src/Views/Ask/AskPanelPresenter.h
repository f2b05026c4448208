#pragma once
// AskPanelPresenter: the one presenter of the Ask panel, behind the
// AskPanelHost seam (the application installs it at start).
//
// The panel is an overlay inside the browser window (Wayland cannot place
// a top-level panel): a backdrop of black at 22 % over the whole window,
// and on it the Ask card, centred, its top kTopInset below the top of the
// window's content, at least kMinHeight high. It fades in over 0.18 s from
// 10 px lower and out over 0.14 s, animates height changes of more than
// 0.5 px over 0.16 s, shakes sideways in six steps on a failed Ask, follows
// the window's resizes, and closes the bar when the window closes. Esc goes
// to BrowserState::escapeAsk() (through the card), a click on the backdrop
// to requestAskClose() (a plain dismiss when the browser is gone).
//
// One panel for the whole application: present() while one is shown does
// nothing. Timed steps (the refocus, the shake) run through Scheduler.
//
// GUI thread only.
#include "Support/AskPanelHost.h"

#include <QObject>
#include <QPointer>
#include <QRect>

class QPropertyAnimation;
class QWidget;

namespace frondel {

class AskCard;

class AskPanelPresenter final : public QObject, public AskPanelHost
{
    Q_OBJECT

public:
    static constexpr int kTopInset = 96;
    static constexpr int kMinHeight = 120;
    static constexpr int kFadeInMs = 180;
    static constexpr int kFadeOutMs = 140;
    static constexpr int kResizeMs = 160;
    static constexpr int kRiseOffset = 10;
    static constexpr double kDimAlpha = 0.22;

    explicit AskPanelPresenter(QObject *parent = nullptr);
    ~AskPanelPresenter() override;

    void present(LibraryStore &store, BrowserState &browser) override;
    void dismiss() override;
    void resize(double height) override;
    void shake() override;

    // While shown: the backdrop, the card and the window they cover.
    QWidget *backdrop() const;
    AskCard *card() const;
    QWidget *parentWindow() const { return m_parent; }
    // Where the card is going (its final place once the animations end).
    QRect cardTarget() const { return m_target; }
    // Ends the running animations at their final values (for tests and
    // screenshots).
    void finishAnimations();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void animateCard(const QRect &to, int durationMs);

    QPointer<QWidget> m_backdrop;
    QPointer<AskCard> m_card;
    QPointer<QWidget> m_parent;
    QPointer<BrowserState> m_browser;
    QRect m_target;
    QPointer<QPropertyAnimation> m_cardAnimation;
    QPointer<QPropertyAnimation> m_fadeAnimation;
};

} // namespace frondel
