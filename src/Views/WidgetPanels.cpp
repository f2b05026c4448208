/*
 * Turns an OpenPanel into a modal file dialog and returns the chosen paths, or an empty list when
 * the user cancels. The call blocks in exec() until the dialog closes.
 */
#include "Views/WidgetPanels.h"

#include <QFileDialog>

namespace frondel {

QStringList WidgetPanels::runOpenPanel(const OpenPanel &panel, QObject *window)
{
    // The cast gives null for a null window or an object that is no widget; the dialog then has no
    // parent.
    QFileDialog dialog(qobject_cast<QWidget *>(window));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (panel.canChooseFiles)
        dialog.setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, !panel.canChooseFiles);
    // Read-only also takes away the dialog's "new folder" button.
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateDirectories);
    if (!panel.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    if (!panel.message.isEmpty())
        dialog.setWindowTitle(panel.message);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace frondel
