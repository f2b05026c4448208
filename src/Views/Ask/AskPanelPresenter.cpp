/*
 * Shows the Ask card on a dimmed backdrop inside a browser window and moves it in, out, to new
 * heights and sideways. present() builds the backdrop with the card as its child and starts
 * filtering the window's events. m_target is the card's resting rectangle, from which resize(),
 * shake() and eventFilter() work. dismiss() forgets the backdrop first and then lets it fade and
 * delete itself, so a new present() can start during the fade. Widgets and animations are held
 * through guarded pointers, which turn null when Qt deletes the object.
 */
#include "Views/Ask/AskPanelPresenter.h"

#include "Browser/BrowserState.h"
#include "Support/Scheduler.h"
#include "Views/Ask/AskCard.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace frondel {

namespace {

// The dimmed backdrop over the whole window; a click on it (not on the
// card) runs `onClick`.
class Backdrop final : public QWidget
{
public:
    Backdrop(std::function<void()> onClick, QWidget *parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("askBackdrop"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // 255 * 0.22 is 56.1, which rounds to an alpha of 56.
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * AskPanelPresenter::kDimAlpha)));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // The action may dismiss the panel and delete this widget later.
        m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

struct ShakeStep
{
    int delayMs;
    int offset;
};
// Offsets count from the resting place, not from the step before: a card resting at x 340 goes to
// 331, 348, 334, 344, 338 and back to 340 within 200 ms. The last offset must stay 0, or the card
// ends up displaced.
constexpr ShakeStep kShake[] = {{0, -9}, {40, 8}, {80, -6}, {120, 4}, {160, -2}, {200, 0}};

} // namespace

AskPanelPresenter::AskPanelPresenter(QObject *parent) : QObject(parent) {}

// Deletes a panel still on show at once, card included. A backdrop already fading after dismiss()
// is no longer held here; it stays a child of its window and deletes itself.
AskPanelPresenter::~AskPanelPresenter()
{
    if (m_backdrop)
        delete m_backdrop.data();
}

QWidget *AskPanelPresenter::backdrop() const { return m_backdrop; }
AskCard *AskPanelPresenter::card() const { return m_card; }

void AskPanelPresenter::present(LibraryStore &store, BrowserState &browser)
{
    if (m_backdrop)
        return;
    // The browser state is no widget, so its chain of QObject parents is climbed to the first
    // widget, whose window gets the panel. The active window is the fallback; with neither,
    // nothing is shown.
    QWidget *window = nullptr;
    for (QObject *o = browser.parent(); o && !window; o = o->parent()) {
        if (auto *w = qobject_cast<QWidget *>(o))
            window = w->window();
    }
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return;

    m_parent = window;
    m_browser = &browser;
    QPointer<AskPanelPresenter> self(this);
    auto *backdrop = new Backdrop(
        [self]() {
            if (!self)
                return;
            if (self->m_browser)
                self->m_browser->requestAskClose();
            else
                self->dismiss();
        },
        window);
    backdrop->setGeometry(window->rect());
    m_backdrop = backdrop;

    m_card = new AskCard(store, browser, backdrop);
    m_card->adjustSize();
    const int height = std::max(kMinHeight, m_card->sizeHint().height());
    m_target = QRect(0, 0, AskCard::kWidth, height);
    // Needs m_parent, m_backdrop and the size in m_target to be set already, since place() only
    // moves the rectangle.
    place();

    // An effect on the backdrop covers its children too, so this one opacity fades the card along
    // with it.
    auto *fade = new QGraphicsOpacityEffect(backdrop);
    fade->setOpacity(0);
    backdrop->setGraphicsEffect(fade);
    backdrop->show();
    backdrop->raise();
    // animateCard() sets no start value, so the animation begins at this lowered position and
    // rises to m_target.
    m_card->setGeometry(m_target.translated(0, kRiseOffset));
    m_card->show();
    window->installEventFilter(this);

    auto *fadeIn = new QPropertyAnimation(fade, "opacity", backdrop);
    fadeIn->setDuration(kFadeInMs);
    fadeIn->setEasingCurve(QEasingCurve::OutCubic);
    fadeIn->setEndValue(1.0);
    m_fadeAnimation = fadeIn;
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    animateCard(m_target, kFadeInMs);
    m_card->focusField();
}

void AskPanelPresenter::dismiss()
{
    if (!m_backdrop)
        return;
    if (m_parent)
        m_parent->removeEventFilter(this);
    // The members are cleared before the window is activated, so a further dismiss() or resize()
    // from here on returns early and cannot touch the departing panel.
    QWidget *backdrop = m_backdrop;
    m_backdrop = nullptr;
    m_card = nullptr;
    if (m_parent) {
        m_parent->activateWindow();
        m_parent->setFocus(Qt::OtherFocusReason);
    }
    m_parent = nullptr;
    m_target = {};
    // The card stops taking input at once; the backdrop fades out and goes.
    backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    backdrop->setEnabled(false);
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(backdrop->graphicsEffect());
    if (!fade) {
        backdrop->deleteLater();
        return;
    }
    auto *fadeOut = new QPropertyAnimation(fade, "opacity", backdrop);
    fadeOut->setDuration(kFadeOutMs);
    fadeOut->setEasingCurve(QEasingCurve::InCubic);
    // Without a start value the fade begins at the current opacity, so a dismissal halfway through
    // the fade-in does not flash to full.
    fadeOut->setEndValue(0.0);
    connect(fadeOut, &QAbstractAnimation::finished, backdrop, &QObject::deleteLater);
    m_fadeAnimation = fadeOut;
    fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
}

void AskPanelPresenter::resize(double height)
{
    if (!m_card || !m_parent)
        return;
    // With the card at 120, a request for 100 is raised to 120 and one for 120.4 is within the
    // tolerance, so both change nothing; 121 animates.
    const double target = std::max<double>(kMinHeight, height);
    if (std::abs(m_target.height() - target) <= 0.5)
        return;
    m_target.setHeight(qRound(target)); // the top edge stays
    animateCard(m_target, kResizeMs);
}

void AskPanelPresenter::shake()
{
    if (!m_card)
        return;
    // Measured from the resting place and not from the card's current position, so overlapping
    // shakes do not add up.
    const QPoint origin = m_target.topLeft();
    QPointer<AskCard> card(m_card);
    for (const ShakeStep &step : kShake) {
        Scheduler::shared().after(std::chrono::milliseconds(step.delayMs), card, [card, origin, step]() {
            if (card)
                card->move(origin + QPoint(step.offset, 0));
        });
    }
}

void AskPanelPresenter::place()
{
    if (!m_parent || !m_backdrop)
        return;
    m_backdrop->setGeometry(m_parent->rect());
    const QRect content = m_parent->rect();
    // Centres the card: 600 px wide in a window of 1000 it starts at x 200, with its top at y 96.
    m_target.moveTo(content.left() + (content.width() - m_target.width()) / 2, content.top() + kTopInset);
}

void AskPanelPresenter::animateCard(const QRect &to, int durationMs)
{
    if (!m_card)
        return;
    if (m_cardAnimation)
        m_cardAnimation->stop();
    auto *animation = new QPropertyAnimation(m_card, "geometry", m_card);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(to);
    m_cardAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AskPanelPresenter::finishAnimations()
{
    // Reaching the full duration applies the end value and stops the animation. For a fade-out
    // that also emits finished(), which schedules the backdrop's deletion.
    for (QPropertyAnimation *animation : {m_fadeAnimation.data(), m_cardAnimation.data()}) {
        if (animation)
            animation->setCurrentTime(animation->duration());
    }
}

bool AskPanelPresenter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parent) {
        if (event->type() == QEvent::Resize) {
            place();
            if (m_card) {
                // A running animation still heads for the rectangle of the old window size, so it
                // is stopped and the card is put straight in its new place.
                if (m_cardAnimation)
                    m_cardAnimation->stop();
                m_card->setGeometry(m_target);
            }
        } else if (event->type() == QEvent::Close) {
            if (m_browser)
                m_browser->closeAskBar();
            else
                dismiss();
        }
    }
    // The base filter returns false, so the window still handles its own resize and close.
    return QObject::eventFilter(watched, event);
}

} // namespace frondel
