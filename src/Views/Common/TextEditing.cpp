#include "Views/Common/TextEditing.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace frondel::TextEditing {

namespace {

// Each of the three text classes has the four standard slots by name.
bool send(QWidget *widget, const char *slot)
{
    return widget && QMetaObject::invokeMethod(widget, slot);
}

} // namespace

bool isTextWidget(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget);
}

QWidget *focusedTextWidget()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    QWidget *focus = window->focusWidget();
    // A text edit's viewport never takes the focus itself, but a focus proxy
    // may point at the text control.
    while (focus && focus->focusProxy())
        focus = focus->focusProxy();
    return isTextWidget(focus) ? focus : nullptr;
}

bool cut(QWidget *widget) { return send(widget, "cut"); }
bool copy(QWidget *widget) { return send(widget, "copy"); }
bool paste(QWidget *widget) { return send(widget, "paste"); }
bool selectAll(QWidget *widget) { return send(widget, "selectAll"); }

} // namespace frondel::TextEditing
