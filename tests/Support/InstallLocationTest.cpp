// The offer to move a self-contained copy into ~/Applications: which folders
// are the program's own, which need the move, and the offer's flow against
// temporary folders with fake alerts and a fake launcher.
#include "Support/InstallLocation.h"

#include "Harness/TestEnvironment.h"
#include "Support/Alerts.h"
#include "Support/AppDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

using namespace frondel;
using namespace frondel::test;

namespace {

// Stands in for the real alerts: answers come from queues a test fills beforehand, and each alert
// shown is kept so its texts and the number of alerts can be checked afterwards.
class RecordingAlerts final : public Alerts
{
public:
    // The alert is recorded before an answer is looked up, so one that no test scripted still
    // shows up in the count. With the queue empty it is answered as cancelled, not with a failure.
    int run(const Alert &alert, QObject *) override
    {
        shown.push_back(alert);
        if (buttons.empty())
            return alert.cancelIndex();
        const int button = buttons.front();
        buttons.pop_front();
        return button;
    }

    // Goes through run(), so questions and plain alerts share one button queue and one record, in
    // the order they appeared. Only this call uses up a checkbox answer; with none queued the box
    // counts as unticked.
    Answer ask(const Alert &alert, QObject *window) override
    {
        const int button = run(alert, window);
        // The empty test must come first, since front() on an empty deque is undefined.
        const bool checked = !checks.empty() && checks.front();
        if (!checks.empty())
            checks.pop_front();
        return Answer{button, checked};
    }

    // Indexes into the alert's own button list. For the move offer, 0 is "Move to Applications"
    // and 1 is "Not Now".
    std::deque<int> buttons;
    std::deque<bool> checks;
    std::vector<Alert> shown;
};

struct NeedsMoveCase
{
    const char *folder;
    // When false, the case runs with an empty downloadsPath, so a folder under /h/Downloads is no
    // longer a reason to move.
    bool downloadsKnown;
    bool expected;
};

// home /h, Downloads /h/Downloads; the probe calls /ro and /h/Applications
// read-only.
const NeedsMoveCase kNeedsMoveCases[] = {
    {"/h/Applications/Frondel", true, false},
    {"/h/Applications/ro/Frondel", true, false},
    {"/ro/Frondel", true, true},
    {"/h/Downloads/Frondel", true, true},
    {"/h/Downloads/deep/er/Frondel", true, true},
    {"/h/Downloads/Frondel", false, false},
    {"/h/Downloads-old/Frondel", true, false},
    {"/h/DownloadsFrondel", true, false},
    {"/media/usb/Frondel", true, true},
    {"/run/media/me/usb/Frondel", true, true},
    {"/mediafiles/Frondel", true, false},
    {"/h/tools/Frondel", true, false},
    {"/opt/Frondel", true, false},
};

// Only made-up paths and a fake probe are used, so the result depends on the path text and not on
// the machine's folders or mounts.
TEST(InstallLocationTest, NeedsMoveOnlyOutsideApplicationsFromReadOnlyDownloadsOrRemovablePlaces)
{
    for (const NeedsMoveCase &c : kNeedsMoveCases) {
        InstallLocation::System system;
        system.homePath = QStringLiteral("/h");
        system.downloadsPath = c.downloadsKnown ? QStringLiteral("/h/Downloads") : QString();
        // The probe calls /h/Applications read-only on purpose: /h/Applications/Frondel must still
        // give false, which shows that being in Applications outweighs the read-only reason.
        system.isReadOnly = [](const QString &path) {
            return path.startsWith(QLatin1String("/ro")) || path.startsWith(QLatin1String("/h/Applications"));
        };
        // Folder matches have to end at a path separator: /h/Downloads/deep/er/Frondel needs the
        // move, while /h/Downloads-old/Frondel and /mediafiles/Frondel merely share leading text
        // with a listed place and do not.
        EXPECT_EQ(InstallLocation::needsMove(QString::fromLatin1(c.folder), system), c.expected)
            << c.folder << (c.downloadsKnown ? "" : " (no Downloads folder)");
    }
}

// Lays out the two things the tests treat as an install: bin/frondel and share/frondel. The
// assertions return from this helper only, so a failure here is reported but the calling test
// carries on.
void makeInstall(const QString &folder)
{
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/bin/frondel"), "#!/bin/sh\n"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/share/frondel")));
}

TEST(InstallLocationTest, ProgramFolderIsASelfContainedInstallOnly)
{
    const QString root = makeTempDir(QStringLiteral("installs"));
    const QString home = root + QStringLiteral("/home");
    // Frondel-1 is the one folder that qualifies. Each of the others breaks a single condition:
    // build has a CMakeCache.txt, .local sits directly in the home folder, bare lacks
    // share/frondel, and notbin has its program outside a bin folder.
    makeInstall(root + QStringLiteral("/Frondel-1"));
    makeInstall(root + QStringLiteral("/build"));
    writeFile(root + QStringLiteral("/build/CMakeCache.txt"), "");
    makeInstall(home + QStringLiteral("/.local"));
    writeFile(root + QStringLiteral("/bare/bin/frondel"), "");
    writeFile(root + QStringLiteral("/notbin/frondel"), "");
    QDir().mkpath(root + QStringLiteral("/notbin/share/frondel"));

    struct Case
    {
        QString program;
        // The same program path appears with this off and on, so the differing result can come
        // from the override alone.
        bool overridden;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {root + QStringLiteral("/Frondel-1/bin/frondel"), false, root + QStringLiteral("/Frondel-1")},
        {root + QStringLiteral("/Frondel-1/bin/frondel"), true, std::nullopt},
        {root + QStringLiteral("/build/bin/frondel"), false, std::nullopt},
        {home + QStringLiteral("/.local/bin/frondel"), false, std::nullopt},
        {root + QStringLiteral("/bare/bin/frondel"), false, std::nullopt},
        {root + QStringLiteral("/notbin/frondel"), false, std::nullopt},
        {QStringLiteral("/usr/bin/frondel"), false, std::nullopt},
        {QStringLiteral("/usr/local/bin/frondel"), false, std::nullopt},
    };
    for (const Case &c : cases) {
        InstallLocation::System system;
        system.programPath = c.program;
        system.homePath = home;
        system.resourcesOverridden = c.overridden;
        EXPECT_EQ(InstallLocation::programFolder(system), c.expected)
            << c.program.toStdString() << (c.overridden ? " with FRONDEL_RESOURCES" : "");
    }
}

// The flow, with the copy in a temporary Downloads folder.
class MoveOfferTest : public ::testing::Test
{
protected:
    // Runs before each test. The stored "don't ask" answer is removed first because it lives in
    // the process-wide defaults, where a leftover true would suppress every offer.
    void SetUp() override
    {
        Alerts::install(&alerts);
        AppDefaults::remove(QString::fromLatin1(InstallLocation::kDontAskKey));
        const QString root = makeTempDir(QStringLiteral("move"));
        home = root + QStringLiteral("/home");
        folder = home + QStringLiteral("/Downloads/Frondel-1");
        makeInstall(folder);
        system.programPath = folder + QStringLiteral("/bin/frondel");
        system.homePath = home;
        system.downloadsPath = home + QStringLiteral("/Downloads");
        // Nothing counts as read-only, which leaves the Downloads location as the reason for the
        // offer; NoOfferOutsideTheMovingPlaces relies on this.
        system.isReadOnly = [](const QString &) { return false; };
        // Records the program instead of starting it. startSucceeds is read when the call happens,
        // so a test may change it after SetUp.
        system.startDetached = [this](const QString &program) {
            started << program;
            return startSucceeds;
        };
        system.quit = [this]() { ++quits; };
    }

    // The installed pointer refers to a member of this fixture, so it is taken back before the
    // fixture is destroyed.
    void TearDown() override
    {
        Alerts::install(nullptr);
        AppDefaults::remove(QString::fromLatin1(InstallLocation::kDontAskKey));
    }

    // The copy keeps its own folder name, so /Downloads/Frondel-1 ends up as
    // /Applications/Frondel-1 under the same home.
    QString target() const { return home + QStringLiteral("/Applications/Frondel-1"); }

    bool dontAsk() const { return AppDefaults::value(QString::fromLatin1(InstallLocation::kDontAskKey), false).toBool(); }

    // Entries of ~/Applications, hidden ones included.
    QStringList applicationsEntries() const
    {
        // QDir::System also lists special files and broken links, so a half-made copy cannot go
        // unnoticed whatever it left behind.
        return QDir(home + QStringLiteral("/Applications"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A FIFO makes any copy of the folder fail, whoever runs the test.
    void breakCopy() { ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/share/frondel/pipe")), 0600), 0); }

    // One call stands for one launch of the program; calling it twice in a test plays a later
    // launch.
    void offer() { InstallLocation::offerMoveToApplications(system); }

    RecordingAlerts alerts;
    InstallLocation::System system;
    QString home;
    QString folder;
    QStringList started;
    bool startSucceeds = true;
    int quits = 0;
};

TEST_F(MoveOfferTest, AskedOnceWithItsTextsAndNeverWhenToldNotTo)
{
    alerts.buttons = {1};
    offer();
    ASSERT_EQ(alerts.shown.size(), 1u);
    // This refers into a vector that grows with each alert, so it is used only before the second
    // offer.
    const Alerts::Alert &alert = alerts.shown[0];
    EXPECT_EQ(alert.title, QStringLiteral("Move Frondel-1 to the Applications folder?"));
    EXPECT_EQ(alert.message, QStringLiteral("It will move there and open again."));
    ASSERT_EQ(alert.buttons.size(), 2);
    EXPECT_EQ(alert.buttons[0].title, QStringLiteral("Move to Applications"));
    EXPECT_EQ(alert.buttons[0].role, Alerts::Role::Default);
    EXPECT_EQ(alert.buttons[1].title, QStringLiteral("Not Now"));
    EXPECT_EQ(alert.checkbox, QStringLiteral("Don't ask again"));
    EXPECT_FALSE(dontAsk()) << "Not Now without the box asks again next time";

    // Sets the stored answer directly, so this part does not depend on the checkbox handling,
    // which the next test covers.
    AppDefaults::setValue(QString::fromLatin1(InstallLocation::kDontAskKey), true);
    offer();
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(MoveOfferTest, NotNowWithTheBoxStoresDontAskAndMovesNothing)
{
    alerts.buttons = {1};
    alerts.checks = {true};
    offer();
    EXPECT_TRUE(dontAsk());
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_EQ(quits, 0);

    // No answer is queued now, but an alert would still be recorded, so an unchanged count proves
    // that none was shown.
    offer();
    EXPECT_EQ(alerts.shown.size(), 1u) << "no alert on a later launch";
}

TEST_F(MoveOfferTest, AFailedCopyKeepsTheOldCopyLeavesNoTemporaryAndRunsOn)
{
    // An older copy already occupies the target; its marker tells later whether that folder was
    // kept or replaced.
    ASSERT_TRUE(writeFile(target() + QStringLiteral("/old-marker"), "old"));
    breakCopy();
    // The first answer accepts the move, the second dismisses the failure alert that follows.
    alerts.buttons = {0, 0};
    alerts.checks = {true};
    offer();

    EXPECT_TRUE(dontAsk()) << "the ticked box counts whatever the outcome";
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].title, QStringLiteral("Frondel-1 couldn't be moved"));
    EXPECT_TRUE(alerts.shown[1].message.startsWith(QStringLiteral("Drag it to the Applications folder yourself.\n\n")))
        << alerts.shown[1].message.toStdString();
    // After the fixed advice and a blank line comes the reason, which has to name the entry that
    // could not be copied.
    EXPECT_TRUE(alerts.shown[1].message.contains(QStringLiteral("pipe"))) << alerts.shown[1].message.toStdString();
    // The listing includes hidden entries, so this also rules out a partial copy left beside the
    // old one.
    EXPECT_EQ(applicationsEntries(), QStringList{QStringLiteral("Frondel-1")});
    EXPECT_TRUE(QFileInfo::exists(target() + QStringLiteral("/old-marker")));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(quits, 0);

    offer();
    EXPECT_EQ(alerts.shown.size(), 2u) << "the offer does not come back";
}

TEST_F(MoveOfferTest, AMoveReplacesTheOldCopyKeepingLinksAndPermissionsThenStartsItAndQuits)
{
    ASSERT_TRUE(writeFile(target() + QStringLiteral("/old-marker"), "old"));
    // The modes differ on purpose: 0755 here, 0440 for the text file and 0750 for share. A copy
    // that fell back to default permissions could not match all three.
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/bin/frondel"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/lib/libthing.so.1"), "lib"));
    // The link text has no folder part, so it resolves within whichever lib folder holds the link.
    // A copied absolute path would point back into Downloads.
    ASSERT_EQ(::symlink("libthing.so.1", QFile::encodeName(folder + QStringLiteral("/lib/libthing.so")).constData()), 0);
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/share/frondel/read-only.txt"), "ro"));
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/share/frondel/read-only.txt"),
                                      QFile::ReadOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/share"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup));

    alerts.buttons = {0};
    offer();

    // Stops here if a second alert appeared and prints its message, which carries the reason the
    // move failed.
    ASSERT_EQ(alerts.shown.size(), 1u) << (alerts.shown.size() > 1 ? alerts.shown[1].message.toStdString() : "");
    EXPECT_EQ(started, QStringList{target() + QStringLiteral("/bin/frondel")});
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(applicationsEntries(), QStringList{QStringLiteral("Frondel-1")}) << "no temporary copy is left";
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral("/old-marker")));
    // Trashed files are kept under Trash/files in the user's data folder, so finding the marker
    // there shows the old copy was not simply deleted.
    const QString trashed = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                            + QStringLiteral("/Trash/files/Frondel-1/old-marker");
    EXPECT_TRUE(QFileInfo::exists(trashed)) << "the old copy went to the Trash";

    for (const QString &relative : {QStringLiteral("bin/frondel"), QStringLiteral("share/frondel/read-only.txt"),
                                    QStringLiteral("share"), QStringLiteral("lib/libthing.so.1")}) {
        // Compares against the source as it is now, which also shows that the move left the
        // original's files in place.
        EXPECT_EQ(QFile::permissions(target() + QLatin1Char('/') + relative),
                  QFile::permissions(folder + QLatin1Char('/') + relative))
            << relative.toStdString();
    }
    const QFileInfo link(target() + QStringLiteral("/lib/libthing.so"));
    EXPECT_TRUE(link.isSymLink());
    char text[64] = {};
    // readlink gives the stored text, where QFileInfo would give an absolute path. It adds no
    // terminator, so one byte of the zeroed buffer is held back for it.
    ASSERT_GT(::readlink(QFile::encodeName(link.filePath()).constData(), text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "libthing.so.1") << "the link stays relative";
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/bin/frondel"))) << "the running copy stays where it is";
}

TEST_F(MoveOfferTest, AFailedStartReportsAndRunsOn)
{
    startSucceeds = false;
    alerts.buttons = {0, 0};
    offer();

    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].title, QStringLiteral("Frondel-1 couldn't be moved"));
    EXPECT_TRUE(alerts.shown[1].message.contains(target() + QStringLiteral("/bin/frondel")));
    // The launch was tried once and refused. Quitting anyway would leave the user with no running
    // program, so the count below must stay zero.
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(quits, 0);
}

TEST_F(MoveOfferTest, NoOfferOutsideTheMovingPlaces)
{
    // The copy stays in home/Downloads; only the folder the system reports as Downloads changes,
    // which removes the last reason to offer a move.
    system.downloadsPath = home + QStringLiteral("/Elsewhere");
    offer();
    EXPECT_TRUE(alerts.shown.empty());
}

} // namespace
