/*
 * Sends library paths as D-Bus signals from one connection to another and checks which of them the
 * observer's callback receives. Two connections on a private bus stand in for two processes, and
 * an observation lasts as long as the object that observe() returns. Without a session bus,
 * observing and posting report false and the callback stays silent. The last test needs no bus: it
 * checks which received paths count as a given library.
 */
#include "Library/LibraryChangeNotice.h"

#include "Harness/PrivateBus.h"
#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace frondel;

using frondel::test::PrivateBus;

TEST(LibraryChangeNoticeTest, DeliversThePathPostedByAnotherProcess)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus): the notice needs a session bus to test";
    QDBusConnection app = bus.connect(QStringLiteral("app"));
    QDBusConnection tool = bus.connect(QStringLiteral("tool"));
    ASSERT_TRUE(app.isConnected());
    ASSERT_TRUE(tool.isConnected());

    QStringList received;
    auto observation = LibraryChangeNotice::observe([&](const QString &path) { received << path; }, app);
    ASSERT_TRUE(observation->isObserving());
    // The bus passes a signal on only to connections whose match rule it already holds, so the
    // observer's connection is settled before the other one sends anything.
    PrivateBus::settle(app);

    // Notices without a string argument are dropped; the bus keeps one
    // sender's messages in order, so the last notice marks the end.
    auto raw = [](const QVariantList &arguments) {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/com/marrowind/Frondel"),
                                                    QStringLiteral("com.marrowind.Frondel"),
                                                    QStringLiteral("libraryChanged"));
        m.setArguments(arguments);
        return m;
    };
    ASSERT_TRUE(tool.send(raw({})));
    ASSERT_TRUE(tool.send(raw({42})));
    ASSERT_TRUE(LibraryChangeNotice::post(QStringLiteral("/home/me/Footage Library"), tool));
    ASSERT_TRUE(LibraryChangeNotice::post(QStringLiteral("/srv/Other"), tool));
    // Waiting for two or more, not exactly two, lets a wrongly delivered notice end the wait too;
    // it then shows up in the comparison below.
    ASSERT_TRUE(frondel::test::waitUntil([&] { return received.size() >= 2; }, 10000));
    EXPECT_EQ(received, (QStringList{"/home/me/Footage Library", "/srv/Other"}));

    // Dropping the observation ends it; a second observer shows the notice
    // after it went out.
    observation.reset();
    QStringList second;
    auto other = LibraryChangeNotice::observe([&](const QString &path) { second << path; }, app);
    PrivateBus::settle(app);
    ASSERT_TRUE(LibraryChangeNotice::post(QStringLiteral("/after"), tool));
    ASSERT_TRUE(frondel::test::waitUntil([&] { return !second.isEmpty(); }, 10000));
    EXPECT_EQ(received.size(), 2);
}

TEST(LibraryChangeNoticeTest, WithoutASessionBusNothingHappens)
{
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    bool called = false;
    // No connection is passed here, unlike in the test above. The result is still an object that
    // can be asked isObserving(), not a null pointer.
    auto observation = LibraryChangeNotice::observe([&](const QString &) { called = true; });
    EXPECT_FALSE(observation->isObserving());
    EXPECT_FALSE(LibraryChangeNotice::post(QStringLiteral("/somewhere")));
    EXPECT_FALSE(called);
}

TEST(LibraryChangeNoticeTest, ANoticeConcernsTheLibraryByItsResolvedPath)
{
    const QString real = frondel::test::makeTempDir(QStringLiteral("real"));
    const QString link = frondel::test::testRoot() + QStringLiteral("/through-link");
    ASSERT_TRUE(QFile::link(real, link));
    const QString resolved = QFileInfo(real).canonicalFilePath();

    // The second argument, the local library folder, is resolved before comparing, so a link to it
    // matches with or without a slash at the end.
    EXPECT_TRUE(LibraryChangeNotice::concerns(resolved, link));
    EXPECT_TRUE(LibraryChangeNotice::concerns(resolved, link + QStringLiteral("/")));
    // The notice's own path is compared exactly as received.
    EXPECT_FALSE(LibraryChangeNotice::concerns(link, link));
    // The whole text has to match: one extra character after the resolved path, even a slash,
    // makes it another library.
    EXPECT_FALSE(LibraryChangeNotice::concerns(resolved + QStringLiteral("/"), real));
    EXPECT_FALSE(LibraryChangeNotice::concerns(resolved + QStringLiteral("x"), real));
}
