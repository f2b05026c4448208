#include "Views/App/ClickAwayFocus.h"

#include "Views/Common/TextEditing.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace frondel::ClickAwayFocus {

namespace {

// Whether `focus` is a text control in the middle of editing: a line edit
// (the single-line field always edits), or a multi-line one that is
// editable.
bool isEditing(const QWidget *focus)
{
    if (qobject_cast<const QLineEdit *>(focus))
        return true;
    if (const auto *edit = qobject_cast<const QTextEdit *>(focus))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(focus))
        return !edit->isReadOnly();
    return false;
}

bool isInsideTextControl(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (TextEditing::isTextWidget(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

class Filter final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        auto *clicked = static_cast<QWidget *>(watched);
        QWidget *window = clicked->window();
        QWidget *focus = window ? window->focusWidget() : nullptr;
        if (!focus || !isEditing(focus))
            return false;
        if (isInsideTextControl(clicked))
            return false;
        focus->clearFocus();
        return false; // the press goes on to its target
    }
};

QPointer<Filter> g_filter;

} // namespace

void install()
{
    if (g_filter)
        return;
    g_filter = new Filter(qApp);
    qApp->installEventFilter(g_filter);
}

bool isInstalled() { return !g_filter.isNull(); }

} // namespace frondel::ClickAwayFocus
