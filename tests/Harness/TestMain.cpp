// One main for every test program. HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and XDG_RUNTIME_DIR point into a fresh temporary folder of
// this process, TZ is fixed, and the application runs on the offscreen
// platform: nothing touches the real user's files. ctest runs each test in a
// process of its own, but a person may run many in one (--gtest_filter over
// suites): each test then still starts with empty user defaults of its own
// (settingsFolder()), so none sees the recent libraries or settings another
// left, and an application another test told to quit is running again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <ctime>

#ifdef FRONDEL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include "Harness/PainterWarnings.h"
#include "Harness/TestEnvironment.h"

namespace {

// What one test may leave to the next in this process, undone between
// tests: each test starts with a fresh folder for the user defaults, and
// with the application not quitting.
class TestIsolation final : public ::testing::EmptyTestEventListener
{
public:
    explicit TestIsolation(QString settingsParent) : m_settingsParent(std::move(settingsParent)) {}

    void OnTestStart(const ::testing::TestInfo &) override
    {
        frondel::test::useSettingsFolder(m_settingsParent + QStringLiteral("/test-%1").arg(++m_tests));
    }

    // A test that sends the application a Quit event (as a session's quit
    // does) leaves Qt's quit flag set, and every event loop a later test
    // starts would then return at once. Only the application's own exec()
    // clears it (emitting aboutToQuit when it returns, with the test's
    // objects already gone).
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe]() { probe.exit(1); });
        if (probe.exec() != -1)
            return;
        QTimer::singleShot(0, QCoreApplication::instance(), []() { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

private:
    QString m_settingsParent;
    int m_tests = 0;
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // Made before Qt reads any of these variables.
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/frondel-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    const QString base = root.path();
    auto setDir = [&](const char *name, const QString &sub, QFile::Permissions perms) {
        const QString path = base + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        QFile::setPermissions(path, perms);
        qputenv(name, path.toUtf8());
    };
    const auto normal = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    setDir("HOME", QStringLiteral("home"), normal);
    setDir("XDG_CONFIG_HOME", QStringLiteral("home/.config"), normal);
    setDir("XDG_DATA_HOME", QStringLiteral("home/.local/share"), normal);
    setDir("XDG_CACHE_HOME", QStringLiteral("home/.cache"), normal);
    setDir("XDG_RUNTIME_DIR", QStringLiteral("runtime"), normal);
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Offscreen unless a person asks for a real display (screenshots under
    // xvfb-run with FRONDEL_TEST_PLATFORM=xcb). The offscreen screen is as
    // large as the screenshots' (its own default is 800 x 800, smaller than
    // the windows, which are placed inside their screen).
    QByteArray platform = qgetenv("FRONDEL_TEST_PLATFORM");
    if (platform.isEmpty()) {
        const QString screens = base + QStringLiteral("/offscreen.json");
        QFile config(screens);
        if (!config.open(QIODevice::WriteOnly)
            || config.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1080}]})") < 0)
            return 2;
        platform = "offscreen:configfile=" + QFile::encodeName(screens);
    }
    qputenv("QT_QPA_PLATFORM", platform);
    // No session bus unless a test starts its own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("QUILLET_API");
    qunsetenv("QUILLET_TOKEN");
    frondel::test::setTestRoot(base);
    // Painter warnings fail the test; installed first, so the listener looks
    // after the isolation below has let the test's last events run.
    frondel::test::PainterWarnings::install();
    // Below XDG_CONFIG_HOME, which stays the same for the whole process:
    // GIO reads it once.
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new TestIsolation(base + QStringLiteral("/home/.config/settings")));

    TestApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("marrowind"));
    app.setApplicationName(QStringLiteral("Frondel"));
    const int result = RUN_ALL_TESTS();
    // What the last test handed to deleteLater (a finished network reply,
    // a job's worker) goes before the application and its threads do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A network manager hands an ended request's last steps to its own
    // thread, and destroying the manager drops what that thread had not yet
    // run (Qt then leaves those objects behind); a test program that used
    // the network lets it finish first.
    if (app.findChild<QNetworkAccessManager *>()) {
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (frondel::test::PainterWarnings::reportLeftovers())
        return 1;
    return result;
}
