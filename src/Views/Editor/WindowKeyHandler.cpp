/*
 * Watches the events of the whole application and narrows them down to the closing and the key
 * presses of the anchor's window. A key passes three checks (right window, first delivery, no text
 * input) before the owner's callbacks see it. It usually comes through twice, first as
 * ShortcutOverride for the claims and then as KeyPress for the handler, so the two callbacks must
 * agree on which keys are taken.
 */
#include "Views/Editor/WindowKeyHandler.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace frondel {

WindowKeyHandler::WindowKeyHandler(QWidget *anchor, Handler handler, Claims claims, QString title,
                                   std::function<void()> onWindowClose)
    : QObject(anchor), m_anchor(anchor), m_handler(std::move(handler)), m_claims(std::move(claims)),
      m_onWindowClose(std::move(onWindowClose))
{
    qApp->installEventFilter(this);
    setTitle(title);
}

void WindowKeyHandler::setTitle(const QString &title)
{
    if (title.isEmpty())
        return;
    // The window is looked up when the timer fires, not now. With this object as context, a
    // pending title is dropped if the handler is destroyed first, and of two queued titles the
    // later one stays.
    QTimer::singleShot(0, this, [this, title] {
        if (m_anchor)
            m_anchor->window()->setWindowTitle(title);
    });
}

WindowKeyHandler::~WindowKeyHandler()
{
    qApp->removeEventFilter(this);
}

// Read-only fields and combo boxes that can't be edited don't count, so window keys work while
// they hold the focus. A spin box counts in every case.
bool WindowKeyHandler::isEditingText(const QWidget *window)
{
    const QWidget *focus = window ? window->focusWidget() : nullptr;
    if (!focus)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(focus))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(focus))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox *>(focus))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(focus))
        return combo->isEditable();
    return false;
}

bool WindowKeyHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_anchor)
        return false;
    const QEvent::Type type = event->type();
    // Reported before the window itself handles the event, which is passed on. The flag is set
    // ahead of the callback, so a callback that closes the window again is not called a second
    // time.
    if (type == QEvent::Close && watched == m_anchor->window()) {
        if (!m_closeReported && m_onWindowClose) {
            m_closeReported = true;
            m_onWindowClose();
        }
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // The application filter also sees receivers that are no widgets, such as a QWindow; the cast
    // drops those.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_anchor->window())
        return false;
    // A key event is delivered to the focus widget and then to its parents:
    // act once, on the first delivery.
    if (widget != QApplication::focusWidget() && widget != m_anchor->window())
        return false;
    if (isEditingText(m_anchor->window()))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        if (m_claims && m_claims(*key))
            event->accept(); // delivered as a key press instead of a shortcut
        return false;
    }
    return m_handler && m_handler(*key);
}

} // namespace frondel
