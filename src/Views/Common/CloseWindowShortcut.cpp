/*
 * Gives a window its own action that closes it on Ctrl+W.
 */
#include "Views/Common/CloseWindowShortcut.h"

#include <QAction>
#include <QWidget>

namespace frondel::CloseWindowShortcut {

QKeySequence keys() { return QKeySequence(QStringLiteral("Ctrl+W")); }

QAction *install(QWidget &window)
{
    auto *action = new QAction(QStringLiteral("Close Window"), &window);
    action->setShortcut(keys());
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &window, &QWidget::close);
    // Qt honours an action's shortcut only once the action is added to a widget; having the window
    // as parent is not enough.
    window.addAction(action);
    return action;
}

} // namespace frondel::CloseWindowShortcut
