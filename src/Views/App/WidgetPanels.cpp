#include "Views/App/WidgetPanels.h"

#include <QFileDialog>
#include <QFileInfo>

namespace frondel {

namespace {

// In file mode with folders too, "Open" on a selected folder chooses it
// rather than entering it.
class OpenDialog final : public QFileDialog
{
public:
    OpenDialog(QWidget *parent, bool foldersToo) : QFileDialog(parent), m_foldersToo(foldersToo) {}

    void accept() override
    {
        if (!m_foldersToo) {
            QFileDialog::accept();
            return;
        }
        const QStringList chosen = selectedFiles();
        bool allExist = !chosen.isEmpty();
        bool anyFolder = false;
        for (const QString &path : chosen) {
            const QFileInfo info(path);
            allExist = allExist && info.exists();
            anyFolder = anyFolder || info.isDir();
        }
        if (allExist && anyFolder) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    const bool m_foldersToo;
};

} // namespace

QStringList WidgetPanels::runOpenPanel(const OpenPanel &panel, QObject *window)
{
    QWidget *parent = qobject_cast<QWidget *>(window);
    const bool both = panel.canChooseFiles && panel.canChooseDirectories;
    // The folder-choosing trick needs Qt's own dialog, not the desktop's.
    OpenDialog dialog(parent, both);
    if (both)
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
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
    if (!panel.allowedFileTypes.isEmpty()) {
        QStringList patterns;
        for (const QString &type : panel.allowedFileTypes)
            patterns << QStringLiteral("*.") + type;
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    if (!panel.directory.isEmpty())
        dialog.setDirectory(panel.directory);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString WidgetPanels::runSavePanel(const SavePanel &panel, QObject *window)
{
    QFileDialog dialog(qobject_cast<QWidget *>(window));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateDirectories);
    // The chosen name may be a folder that exists: the caller decides what
    // it replaces and asks nothing of the dialog.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!panel.nameFieldValue.isEmpty())
        dialog.selectFile(panel.nameFieldValue);
    if (!panel.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    if (!panel.message.isEmpty())
        dialog.setWindowTitle(panel.message);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace frondel
