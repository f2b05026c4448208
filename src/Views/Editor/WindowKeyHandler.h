#pragma once
// WindowKeyHandler: takes the key presses of one window for its owner.
//
// Installed as an application event filter, it looks only at events whose
// widget lies in its own window, and hands a key press to `handler` unless
// a text input of that window has the focus (typing is never intercepted).
// A press the handler takes is consumed. Keys the handler would take are
// claimed in ShortcutOverride too, so they win over menu shortcuts (Space,
// S). It reports the window's closing once.
//
// GUI thread only. Lives as a child of a widget in the window.
#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

namespace frondel {

class WindowKeyHandler final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<bool(const QKeyEvent &event)>;
    // Whether `handler` would take the press (asked for ShortcutOverride);
    // it must not act.
    using Claims = std::function<bool(const QKeyEvent &event)>;

    // `anchor`: a widget of the window; the handler follows the window it
    // is in. `title`: empty leaves the window's title alone.
    WindowKeyHandler(QWidget *anchor, Handler handler, Claims claims, QString title = {},
                     std::function<void()> onWindowClose = {});
    ~WindowKeyHandler() override;

    // Sets the window's title on the next turn of the event loop (the
    // window may still be forming); empty leaves it alone.
    void setTitle(const QString &title);

    // Whether a text input has the focus in `window`.
    static bool isEditingText(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
    Handler m_handler;
    Claims m_claims;
    std::function<void()> m_onWindowClose;
    bool m_closeReported = false;
};

} // namespace frondel
