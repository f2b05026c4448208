#include "Support/AppDefaults.h"

#include "Harness/RestartedProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <thread>

using namespace frondel;

namespace {

struct ListCase
{
    const char *key;
    QStringList list;
};

// Lists whose shape the INI file changes: empty, one item (also one holding
// the file's list separator and quotes), several items.
const ListCase kListCases[] = {
    {"test.empty", {}},
    {"test.one", {QStringLiteral("/home/me/Footage")}},
    {"test.oneWithSeparators", {QStringLiteral("/home/me/a, \"b\" @c")}},
    {"test.oneEmptyText", {QString()}},
    {"test.several", {QStringLiteral("/x/one"), QStringLiteral("/x/two, three"), QStringLiteral("/x/\"four\"")}},
};

QByteArray describeLists()
{
    QJsonObject all;
    for (const ListCase &c : kListCases) {
        const QString key = QString::fromLatin1(c.key);
        QJsonObject entry;
        entry.insert(QStringLiteral("contains"), AppDefaults::contains(key));
        entry.insert(QStringLiteral("list"), QJsonArray::fromStringList(AppDefaults::stringList(key)));
        all.insert(key, entry);
    }
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(AppDefaultsTest, UsesTheApplicationsOwnStore)
{
    EXPECT_TRUE(AppDefaults::fileName().endsWith(QStringLiteral("/marrowind/Frondel.conf")))
        << AppDefaults::fileName().toStdString();
    EXPECT_TRUE(AppDefaults::fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_EQ(AppDefaults::fileName(),
              QSettings(QString::fromLatin1(AppDefaults::kOrganization), QString::fromLatin1(AppDefaults::kApplication))
                  .fileName());
}

TEST(AppDefaultsTest, ListsReadBackInThisProcessAndAfterARestart)
{
    for (const ListCase &c : kListCases)
        AppDefaults::setStringList(QString::fromLatin1(c.key), c.list);
    EXPECT_FALSE(AppDefaults::contains(QStringLiteral("test.never")));
    EXPECT_TRUE(AppDefaults::stringList(QStringLiteral("test.never")).isEmpty());

    // A stored empty list is a value: contains() says so even though the
    // file gives it back as an invalid value.
    const QByteArray here = describeLists();
    for (const ListCase &c : kListCases) {
        EXPECT_TRUE(AppDefaults::contains(QString::fromLatin1(c.key))) << c.key;
        EXPECT_EQ(AppDefaults::stringList(QString::fromLatin1(c.key)), c.list) << c.key;
    }

    // The quirk is real in a fresh process (or the restart proves nothing).
    const QByteArray afterRestart = frondel::test::runRestarted(QStringLiteral("AppDefaultsTest.DISABLED_ChildReadsLists"));
    ASSERT_FALSE(afterRestart.isEmpty()) << "the restarted process failed";
    EXPECT_EQ(QString::fromUtf8(afterRestart), QString::fromUtf8(here));
}

TEST(AppDefaultsTest, DISABLED_ChildReadsLists)
{
    if (!frondel::test::enterRestartedProcess())
        GTEST_SKIP() << "runs only as the restarted process of ListsReadBackInThisProcessAndAfterARestart";
    QSettings raw(QString::fromLatin1(AppDefaults::kOrganization), QString::fromLatin1(AppDefaults::kApplication));
    // Guards the premise: the file really hands these back in other shapes.
    EXPECT_FALSE(raw.value(QStringLiteral("test.empty")).isValid());
    EXPECT_EQ(raw.value(QStringLiteral("test.one")).typeId(), QMetaType::QString);
    frondel::test::writeRestartOutput(describeLists());
}

TEST(AppDefaultsTest, ValuesThatAreNoListOfTextReadAsEmpty)
{
    AppDefaults::setValue(QStringLiteral("test.number"), 42);
    AppDefaults::setValue(QStringLiteral("test.mixed"), QVariantList{QStringLiteral("a"), 2});
    EXPECT_TRUE(AppDefaults::stringList(QStringLiteral("test.number")).isEmpty());
    EXPECT_TRUE(AppDefaults::stringList(QStringLiteral("test.mixed")).isEmpty());

    AppDefaults::setValue(QStringLiteral("test.text"), QStringLiteral("/a"));
    EXPECT_EQ(AppDefaults::string(QStringLiteral("test.text")), QStringLiteral("/a"));
    EXPECT_EQ(AppDefaults::string(QStringLiteral("test.number")), std::nullopt);
    AppDefaults::remove(QStringLiteral("test.text"));
    EXPECT_FALSE(AppDefaults::contains(QStringLiteral("test.text")));
    EXPECT_EQ(AppDefaults::string(QStringLiteral("test.text")), std::nullopt);
}

namespace {

// The file's own lines, as another process would find them.
QString fileText(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Writes are held in memory and synced by a worker: each is read back at
// once, the last of several to one key is the one on disk after a flush, a
// removal hides a stored value at once and leaves the file too, and a write
// made before the settings folder changes stays in the file it was made for.
TEST(AppDefaultsTest, WritesReadBackAtOnceAndReachTheirFileByTheFlush)
{
    const QString key = QStringLiteral("test.path");
    const QString gone = QStringLiteral("test.gone");
    AppDefaults::setValue(gone, QStringLiteral("/stored"));
    AppDefaults::flush();
    ASSERT_TRUE(fileText(AppDefaults::fileName()).contains(QStringLiteral("test.gone=/stored")));

    for (int i = 0; i < 50; ++i) {
        AppDefaults::setValue(key, QStringLiteral("/footage/%1").arg(i));
        EXPECT_EQ(AppDefaults::string(key), QStringLiteral("/footage/%1").arg(i));
    }
    AppDefaults::remove(gone);
    EXPECT_FALSE(AppDefaults::contains(gone));
    EXPECT_EQ(AppDefaults::value(gone, 7), QVariant(7));
    AppDefaults::setStringList(QStringLiteral("test.list"), {QStringLiteral("/a")});
    EXPECT_EQ(AppDefaults::stringList(QStringLiteral("test.list")), QStringList{QStringLiteral("/a")});

    const QString first = AppDefaults::fileName();
    frondel::test::useSettingsFolder(frondel::test::makeTempDir(QStringLiteral("settings")));
    ASSERT_NE(AppDefaults::fileName(), first);
    EXPECT_FALSE(AppDefaults::contains(key)); // the new folder's store holds nothing yet
    AppDefaults::setValue(key, QStringLiteral("/elsewhere"));

    AppDefaults::flush();
    const QString written = fileText(first);
    EXPECT_TRUE(written.contains(QStringLiteral("test.path=/footage/49"))) << written.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("test.gone"))) << written.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("/elsewhere"))) << written.toStdString();
    EXPECT_TRUE(fileText(AppDefaults::fileName()).contains(QStringLiteral("test.path=/elsewhere")));
    EXPECT_EQ(AppDefaults::string(key), QStringLiteral("/elsewhere"));
}

// The worker's sync holds the file while it writes and syncs it, which under
// a heavy write load takes hundreds of milliseconds: a read, a write or the
// file's name asked meanwhile answers from memory and never waits for it.
// Here the sync is held up by the store's lock file, as another process
// writing the same file would hold it, until a second thread lets it go.
TEST(AppDefaultsTest, ReadsAndWritesNeverWaitForASyncUnderWay)
{
    const QString key = QStringLiteral("test.during");
    AppDefaults::setValue(QStringLiteral("test.before"), QStringLiteral("/before"));
    AppDefaults::flush();

    QLockFile held(AppDefaults::fileName() + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    AppDefaults::setValue(key, QStringLiteral("/first")); // the worker's sync waits for the lock
    QThread::msleep(200);                                // ... and holds the file by now

    std::atomic<bool> letGo{false};
    std::thread releaser([&]() {
        QThread::msleep(1500);
        letGo = true;
        held.unlock();
    });
    EXPECT_EQ(AppDefaults::string(QStringLiteral("test.before")), QStringLiteral("/before"));
    EXPECT_EQ(AppDefaults::string(key), QStringLiteral("/first"));
    AppDefaults::setValue(key, QStringLiteral("/second"));
    EXPECT_EQ(AppDefaults::string(key), QStringLiteral("/second"));
    EXPECT_FALSE(AppDefaults::contains(QStringLiteral("test.never")));
    EXPECT_TRUE(AppDefaults::fileName().endsWith(QStringLiteral("/marrowind/Frondel.conf")));
    EXPECT_FALSE(letGo) << "a read or write waited for the sync";
    releaser.join();

    AppDefaults::flush();
    const QString written = fileText(AppDefaults::fileName());
    EXPECT_TRUE(written.contains(QStringLiteral("test.during=/second"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("test.before=/before"))) << written.toStdString();
}
