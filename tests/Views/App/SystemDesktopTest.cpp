// Opening a clip's file with another application through GIO, against a
// temporary desktop: a recording application installed in XDG_DATA_HOME
// that writes the arguments it was started with.
#include "Views/App/SystemDesktop.h"

#include "Harness/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <gtest/gtest.h>

namespace frondel::test {
namespace {

// Builds a small desktop before each test, with two application entries, their MIME defaults and a
// script they both start, then has SystemDesktop list or launch applications for a clip. A launch
// is seen through one file: the script writes its arguments to a ".part" file and renames it, so
// once the record exists it is complete. Tests therefore wait for it to exist, read it, and remove
// it before expecting another. The reveal test also changes the session bus address and the Qt
// message handler, which belong to the whole process, and puts both back before it asserts
// anything.
void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

class SystemDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty data home would turn the entry paths below into "/applications/..." at the root
        // of the file system, so the set-up stops here.
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        ASSERT_FALSE(dataHome.isEmpty());
        folder = makeTempDir(QStringLiteral("desktop"));
        record = folder + QStringLiteral("/record.txt");
        const QString script = folder + QStringLiteral("/record.sh");
        // One line per argument, so an argument split by a shell would show.
        writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.toUtf8()
                              + ".part\"\nmv \"" + record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both entries run the same script, so the record shows how an application was started but
        // not which one. The %f in Exec stands for a single local file path.
        const auto app = [&](const char *id, const char *name) {
            writeFile(dataHome + QStringLiteral("/applications/") + QString::fromLatin1(id),
                      QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + script.toUtf8()
                          + " %f\nMimeType=video/mp4;inode/directory;\n");
        };
        app("frondel-test-recorder.desktop", "Recorder");
        app("frondel-test-other.desktop", "Another Player");
        // What update-desktop-database would write for the two.
        writeFile(dataHome + QStringLiteral("/applications/mimeinfo.cache"),
                  "[MIME Cache]\nvideo/mp4=frondel-test-recorder.desktop;frondel-test-other.desktop;\n"
                  "inode/directory=frondel-test-recorder.desktop;\n");
        writeFile(configHome + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\nvideo/mp4=frondel-test-recorder.desktop\n"
                  "inode/directory=frondel-test-recorder.desktop\n");
        // Quotes, spaces, a variable and a semicolon would each be changed or split by a shell.
        // The content is plain text, so only the .mp4 ending can lead to the video/mp4 entries.
        clip = folder + QStringLiteral("/My \"best\" clip 'take 2' $HOME; rm -rf x.mp4");
        writeFile(clip, "not really a video");
    }

    // A record that cannot be opened reads as an empty string, which fails the comparisons in the
    // tests.
    QString readRecord() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    QString folder;
    QString record;
    QString clip;
    SystemDesktop desktop;
};

TEST_F(SystemDesktopTest, ListsTheApplicationsForTheFileWithItsDefault)
{
    const std::optional<Desktop::Application> defaultApp = desktop.defaultApplication(clip);
    ASSERT_TRUE(defaultApp.has_value());
    EXPECT_EQ(defaultApp->id, QStringLiteral("frondel-test-recorder.desktop"));
    EXPECT_EQ(defaultApp->name, QStringLiteral("Recorder"));
    QStringList names;
    // Checked by name with contains, which leaves room for other applications and for any order.
    for (const Desktop::Application &app : desktop.applications(clip))
        names << app.name;
    EXPECT_TRUE(names.contains(QStringLiteral("Recorder"))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Another Player"))) << names.join(QLatin1Char(',')).toStdString();
}

TEST_F(SystemDesktopTest, OpensTheFileAsOneArgumentWithNoShellInBetween)
{
    desktop.openWith(clip, QStringLiteral("frondel-test-other.desktop"));
    ASSERT_TRUE(waitUntil([&]() { return QFile::exists(record); }, 30000));
    EXPECT_EQ(readRecord(), clip + QLatin1Char('\n'));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/x.mp4")));

    // An id the desktop does not know starts nothing.
    QFile::remove(record);
    // With the earlier record removed, the wait below can only be met by a new launch.
    desktop.openWith(clip, QStringLiteral("no-such-app.desktop"));
    desktop.openWith(clip, QStringLiteral("frondel-test-recorder.desktop"));
    ASSERT_TRUE(waitUntil([&]() { return QFile::exists(record); }, 30000));
    EXPECT_EQ(readRecord(), clip + QLatin1Char('\n'));
}

// Global because a Qt message handler is a plain function pointer: the lambda installed below
// cannot capture a local list.
QStringList g_desktopMessages;

// Without a file manager on the session bus, showing an item opens its
// folder with the desktop's application for folders, and says nothing on
// the terminal (no launcher-detection warning) whether or not one exists.
TEST_F(SystemDesktopTest, ShowingAnItemWithoutAFileManagerOpensItsFolderQuietly)
{
    // Kept as a QByteArray because isNull tells an unset variable from an empty one, and the two
    // are restored differently.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.toUtf8() + "/no-bus");
    g_desktopMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { g_desktopMessages << message; });
    desktop.revealInFileManager(clip);
    const bool opened = waitUntil([&]() { return QFile::exists(record); }, 30000);
    // Handler and address go back before the first ASSERT, since a failing ASSERT returns from the
    // test and would leave both changed for later ones.
    qInstallMessageHandler(previous);
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    ASSERT_TRUE(opened);
    EXPECT_EQ(readRecord(), folder + QLatin1Char('\n'));
    EXPECT_TRUE(g_desktopMessages.isEmpty()) << g_desktopMessages.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace frondel::test
