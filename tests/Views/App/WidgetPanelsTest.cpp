// The widget panels as a person uses them: typing a folder's name into a
// folder chooser and pressing its accept button.
#include "Harness/TestEnvironment.h"
#include "Views/App/WidgetPanels.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace frondel {
namespace {

// Types `name` into the chooser once it is up and accepts it; a refusal
// (the dialog's own message box) is answered and the chooser cancelled.
// Sets `refused` when that happened.
void typeIntoChooser(const QString &name, bool &refused)
{
    QTimer::singleShot(0, [name, &refused]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!field)
            return;
        field->setText(name);
        QPointer<QFileDialog> open(dialog);
        // Runs inside the refusal's own loop when there is one.
        QTimer::singleShot(50, [open, &refused]() {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                refused = true;
                box->reject();
            }
            if (open)
                QTimer::singleShot(0, open, [open]() { open->reject(); });
        });
        QMetaObject::invokeMethod(dialog, "accept"); // what the accept button does
    });
}

TEST(WidgetPanelsTest, AFolderChooserThatMayCreateFoldersTakesATypedNewName)
{
    const QString parent = test::makeTempDir(QStringLiteral("chooser"));
    ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("/Existing")));
    struct Case
    {
        const char *typed;
        bool canCreate;
        bool chosen; // else refused, nothing made
    };
    const Case cases[] = {
        {"New Library", true, true},
        {"Existing", true, true},
        {"Deeper/Still", true, true},
        {"Not Allowed", false, false},
    };
    for (const Case &c : cases) {
        Panels::OpenPanel panel;
        panel.canChooseFiles = false;
        panel.canChooseDirectories = true;
        panel.canCreateDirectories = c.canCreate;
        panel.directory = parent;
        const QString expected = parent + QLatin1Char('/') + QString::fromUtf8(c.typed);
        bool refused = false;
        typeIntoChooser(QString::fromUtf8(c.typed), refused);
        WidgetPanels panels;
        const QStringList chosen = panels.runOpenPanel(panel, nullptr);
        QTest::qWait(100); // the watch above has run
        if (c.chosen) {
            EXPECT_EQ(chosen, QStringList{expected}) << c.typed;
            EXPECT_TRUE(QFileInfo(expected).isDir()) << c.typed;
            EXPECT_FALSE(refused) << c.typed;
        } else {
            EXPECT_TRUE(chosen.isEmpty()) << c.typed;
            EXPECT_FALSE(QFileInfo::exists(expected)) << c.typed;
        }
    }
}

} // namespace
} // namespace frondel
