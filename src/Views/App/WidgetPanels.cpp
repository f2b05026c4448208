#include "Views/App/WidgetPanels.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace frondel {

namespace {

// In file mode with folders too, "Open" on a selected folder chooses it
// rather than entering it. In folder mode where folders may be created, a
// typed name of a folder that does not exist yet creates it and chooses it.
class OpenDialog final : public QFileDialog
{
public:
    OpenDialog(QWidget *parent, bool foldersToo, bool createsTypedFolder)
        : QFileDialog(parent), m_foldersToo(foldersToo), m_createsTypedFolder(createsTypedFolder)
    {
    }

    void accept() override
    {
        if (m_createsTypedFolder && createTypedFolder()) {
            QDialog::accept();
            return;
        }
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
    // True when the one path chosen names nothing yet and is now a folder.
    // A name that exists, or one that cannot be made, is left to the
    // dialog, which says what is wrong.
    bool createTypedFolder()
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() != 1 || chosen.first().isEmpty())
            return false;
        const QFileInfo info(chosen.first());
        if (info.exists() || info.isSymLink())
            return false;
        return QDir().mkpath(info.absoluteFilePath());
    }

    const bool m_foldersToo;
    const bool m_createsTypedFolder;
};

} // namespace

QStringList WidgetPanels::runOpenPanel(const OpenPanel &panel, QObject *window)
{
    return runOpenPanelWithChoice(panel, window).paths;
}

Panels::OpenResult WidgetPanels::runOpenPanelWithChoice(const OpenPanel &panel, QObject *window)
{
    QWidget *parent = qobject_cast<QWidget *>(window);
    const bool both = panel.canChooseFiles && panel.canChooseDirectories;
    const bool createsFolders = !panel.canChooseFiles && panel.canCreateDirectories;
    // The folder-choosing and folder-creating tricks need Qt's own dialog,
    // not the desktop's.
    OpenDialog dialog(parent, both, createsFolders);
    if (both || createsFolders || panel.choice)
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
    QComboBox *popup = nullptr;
    if (panel.choice) {
        // Label first, spacing 8, 8 above and below, centred in its row.
        auto *row = new QWidget(&dialog);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(8);
        auto *label = new QLabel(panel.choice->label, row);
        popup = new QComboBox(row);
        popup->addItems(panel.choice->items);
        popup->setCurrentIndex(panel.choice->selected);
        popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        label->setBuddy(popup);
        layout->addStretch(1);
        layout->addWidget(label);
        layout->addWidget(popup);
        layout->addStretch(1);
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
            grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(row);
    }
    OpenResult result;
    if (dialog.exec() != QDialog::Accepted)
        return result;
    result.paths = dialog.selectedFiles();
    result.choice = popup ? popup->currentIndex() : -1;
    return result;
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
    if (!panel.directory.isEmpty())
        dialog.setDirectory(panel.directory);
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
