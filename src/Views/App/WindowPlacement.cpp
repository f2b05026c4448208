#include "Views/App/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace frondel::WindowPlacement {

namespace {

// How long a window placed without known margins waits for its frame.
constexpr int kFrameWaitMilliseconds = 2000;

QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect content = window->geometry();
    return QMargins(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                    frame.bottom() - content.bottom());
}

bool isShownWindow(const QWidget *widget, const QWidget *except)
{
    return widget && widget != except && widget->isWindow() && widget->isVisible()
        && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog);
}

// A shown window whose margins a new one will get too: the active window,
// else any shown one. Its margins are still none when the window manager has
// not framed it yet (or adds no frame).
const QWidget *framedWindow(const QWidget *except)
{
    if (const QWidget *active = QApplication::activeWindow(); isShownWindow(active, except))
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *widget : windows) {
        if (isShownWindow(widget, except))
            return widget;
    }
    return nullptr;
}

QRect availableAround(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void apply(QWidget *window, const QRect &frame, const QMargins &margins)
{
    window->resize(frame.size().shrunkBy(margins));
    window->move(frame.topLeft());
}

// Once the window manager has framed `window`, fits its real frame into the
// available area when the margins it was placed with were a guess.
class FrameCheck final : public QObject
{
public:
    explicit FrameCheck(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        // A window manager that adds no frame sends nothing to wait for.
        QTimer::singleShot(kFrameWaitMilliseconds, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Some platforms know the frame as the window is shown, others only
        // when the window manager has framed it and moved the content in.
        const QEvent::Type type = event->type();
        if (watched == m_window && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)
            && m_window->isVisible() && !m_window->isMaximized() && !m_window->isFullScreen()) {
            const QMargins margins = frameMargins(m_window);
            if (!margins.isNull()) {
                m_window->removeEventFilter(this);
                const QRect frame = m_window->frameGeometry();
                const QRect available = availableAround(frame.center());
                const QRect inside = fitted(frame, available, m_window->minimumSize().grownBy(margins));
                if (!available.isEmpty() && inside != frame)
                    apply(m_window, inside, margins);
                deleteLater();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
};

} // namespace

QRect fitted(const QRect &frame, const QRect &available, const QSize &minimum)
{
    if (available.isEmpty())
        return frame;
    QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()).expandedTo(minimum));
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    // Last, so a window larger than the area keeps its title bar on it.
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    return placed;
}

QRect placedNew(const QSize &size, const QRect &available, const std::optional<QRect> &opener, const QSize &minimum)
{
    QRect frame(QPoint(), size);
    if (opener)
        frame.moveTopLeft(opener->topLeft() + QPoint(kCascade, kCascade));
    else
        frame.moveCenter(available.center());
    return fitted(frame, available, minimum);
}

void arrange(QWidget *window, const std::optional<QRect> &remembered)
{
    const QWidget *framed = framedWindow(window);
    const QMargins margins = framed ? frameMargins(framed) : QMargins();
    const QSize minimum = window->minimumSize().grownBy(margins);
    QRect frame;
    if (remembered) {
        frame = QRect(remembered->topLeft(), remembered->size().grownBy(margins));
        frame = fitted(frame, availableAround(frame.center()), minimum);
    } else {
        const QWidget *active = QApplication::activeWindow();
        std::optional<QRect> opener;
        QScreen *screen = QGuiApplication::primaryScreen();
        if (isShownWindow(active, window)) {
            opener = active->frameGeometry();
            screen = active->screen();
        }
        frame = placedNew(window->size().grownBy(margins), screen ? screen->availableGeometry() : QRect(), opener,
                          minimum);
    }
    apply(window, frame, margins);
    // A window shown in this same turn may not be framed yet either.
    if (margins.isNull())
        new FrameCheck(window);
}

} // namespace frondel::WindowPlacement
