/*
 * Shows an alert as a blocking message box and reports the answer as an index into the alert's own
 * button list. run() is ask() without the checkbox state. ask() maps button roles to Qt's, waits
 * for the box to close, then translates the clicked button back.
 */
#include "Views/App/WidgetAlerts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace frondel {

int WidgetAlerts::run(const Alert &alert, QObject *window) { return ask(alert, window).button; }

Alerts::Answer WidgetAlerts::ask(const Alert &alert, QObject *window)
{
    QWidget *parent = qobject_cast<QWidget *>(window);
    QMessageBox box(parent);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.setIcon(alert.style == Style::Confirmation ? QMessageBox::Question : QMessageBox::Warning);
    box.setText(alert.title);
    box.setInformativeText(alert.message);
    if (!alert.checkbox.isEmpty())
        box.setCheckBox(new QCheckBox(alert.checkbox, &box));

    // Kept in the alert's order, since QMessageBox arranges buttons by role and platform; clicking
    // the alert's third button yields 2 wherever it was drawn.
    QList<QAbstractButton *> buttons;
    QPushButton *defaultButton = nullptr;
    for (const Button &button : alert.buttons) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (button.role == Role::Cancel)
            role = QMessageBox::RejectRole;
        else if (button.role == Role::Destructive)
            role = QMessageBox::DestructiveRole;
        QPushButton *added = box.addButton(button.title, role);
        buttons.append(added);
        if (!defaultButton && button.role == Role::Default)
            defaultButton = added;
        if (button.role == Role::Cancel)
            box.setEscapeButton(added);
    }
    if (defaultButton)
        box.setDefaultButton(defaultButton);
    box.exec();
    // Gives -1 when no listed button was clicked, in which case the alert's cancel index is
    // returned.
    const int chosen = buttons.indexOf(box.clickedButton());
    return Answer{chosen >= 0 ? chosen : alert.cancelIndex(), box.checkBox() && box.checkBox()->isChecked()};
}

} // namespace frondel
