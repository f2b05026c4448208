#include "Support/AppSettings.h"

#include "Support/AppDefaults.h"
#include "Support/AppEvents.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>

namespace frondel {
namespace {

QString settingsPath(const QString &root)
{
    return root + QStringLiteral("/settings.jsonc");
}

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The settings object as compact JSON with sorted keys ("<none>" when there
// is no file).
QString stored(const QString &root)
{
    if (!QFileInfo::exists(settingsPath(root)))
        return QStringLiteral("<none>");
    return QString::fromUtf8(QJsonDocument(LibrarySettings::load(root).raw()).toJson(QJsonDocument::Compact));
}

class AppSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { AppSettings::load(std::nullopt); }
    void TearDown() override { AppSettings::load(std::nullopt); }
};

TEST_F(AppSettingsTest, LoadingAPlainLibraryGivesDefaultsAndWritesNothing)
{
    const QString root = test::makeTempDir();
    QSignalSpy changed(&AppEvents::shared(), &AppEvents::libraryPrefsChanged);
    AppSettings::load(root);
    EXPECT_EQ(AppSettings::libraryRoot(), std::optional<QString>(root));
    EXPECT_TRUE(AppSettings::current() == LibraryPrefs());
    EXPECT_EQ(stored(root), QStringLiteral("<none>"));
    AppSettings::load(std::nullopt);
    EXPECT_FALSE(AppSettings::libraryRoot());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AppSettingsTest, OlderUserDefaultsAreCopiedIntoEveryLibraryLackingThem)
{
    AppDefaults::setValue(QStringLiteral("Frondel.playback.mono"), false);
    // As the INI file gives a Boolean back after a restart: text.
    AppDefaults::setValue(QStringLiteral("Frondel.export.mono"), QStringLiteral("false"));
    AppDefaults::setValue(QStringLiteral("Frondel.audio.preferredTrack"), QStringLiteral("mono"));
    AppDefaults::setValue(QStringLiteral("Frondel.skimming"), QStringLiteral("maybe")); // not a Boolean

    const QString first = test::makeTempDir();
    AppSettings::load(first);
    EXPECT_FALSE(AppSettings::current().playbackMono);
    EXPECT_FALSE(AppSettings::current().exportMono);
    EXPECT_EQ(AppSettings::current().preferredAudioTrack, PreferredAudioTrack::Mono);
    EXPECT_TRUE(AppSettings::current().skimming);
    EXPECT_EQ(stored(first), QStringLiteral(R"({"exportMono":false,"playbackMono":false,"preferredAudioTrack":"mono"})"));

    // A library with its own values keeps them; a key of any type counts as
    // present, so only the missing one is copied.
    const QString second = test::makeTempDir();
    ASSERT_TRUE(test::writeFile(settingsPath(second),
                                R"({"playbackMono":"yes","exportMono":true,"preferredAudioTrack":"stereo","x":1})"));
    AppSettings::load(second);
    EXPECT_TRUE(AppSettings::current().playbackMono);
    EXPECT_TRUE(AppSettings::current().exportMono);
    EXPECT_EQ(AppSettings::current().preferredAudioTrack, PreferredAudioTrack::Stereo);
    EXPECT_EQ(stored(second), QStringLiteral(R"({"exportMono":true,"playbackMono":"yes","preferredAudioTrack":"stereo","x":1})"));

    // The user defaults stay as they were, for the next library.
    EXPECT_EQ(AppDefaults::string(QStringLiteral("Frondel.audio.preferredTrack")), QStringLiteral("mono"));
    const QString third = test::makeTempDir();
    AppSettings::load(third);
    EXPECT_EQ(stored(third), stored(first));

    // A track name that is no case is not copied.
    AppDefaults::setValue(QStringLiteral("Frondel.audio.preferredTrack"), QStringLiteral("surround"));
    AppDefaults::remove(QStringLiteral("Frondel.playback.mono"));
    AppDefaults::remove(QStringLiteral("Frondel.export.mono"));
    const QString fourth = test::makeTempDir();
    AppSettings::load(fourth);
    EXPECT_EQ(AppSettings::current().preferredAudioTrack, PreferredAudioTrack::Stereo);
    EXPECT_EQ(stored(fourth), QStringLiteral("<none>"));
}

TEST_F(AppSettingsTest, UpdateWritesTheLibraryAndAnnouncesOnlyRealChanges)
{
    const QString root = test::makeTempDir();
    ASSERT_TRUE(test::writeFile(settingsPath(root), "// hand notes\n"
                                                    R"({"libraryDescription":"Surf","browserLayout":"table","allView":{"layout":"grid"}})"));
    AppSettings::load(root);
    const QByteArray before = fileText(settingsPath(root));
    QSignalSpy changed(&AppEvents::shared(), &AppEvents::libraryPrefsChanged);

    AppSettings::update([](LibraryPrefs &p) { p.skimming = true; }); // already true
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(fileText(settingsPath(root)), before);

    AppSettings::update([](LibraryPrefs &p) {
        p.playbackMono = false;
        p.updateView(Shelf::Archive, [](ViewState &v) { v.layout = BrowserLayout::Table; });
    });
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(AppSettings::current().playbackMono);
    // The four scalars, one look per shelf that has one (the "all" look came
    // from the older "browserLayout"), none of the older keys, and the
    // library's other keys untouched.
    EXPECT_EQ(stored(root),
              QStringLiteral(R"({"allView":{"layout":"table","sort":{"ascending":false,"key":{"imported":{}}},"wrapped":[]},)"
                             R"("archiveView":{"layout":"table","sort":{"ascending":false,"key":{"imported":{}}},"wrapped":[]},)"
                             R"("exportMono":true,"libraryDescription":"Surf","playbackMono":false,)"
                             R"("preferredAudioTrack":"stereo","skimming":true})"));

    // The file reads back as what is current.
    const LibraryPrefs written = AppSettings::current();
    AppSettings::load(root);
    EXPECT_TRUE(AppSettings::current() == written);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppSettingsTest, WithoutALibraryChangesLiveInMemoryOnly)
{
    QSignalSpy changed(&AppEvents::shared(), &AppEvents::libraryPrefsChanged);
    AppSettings::update([](LibraryPrefs &p) { p.exportMono = false; });
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(AppSettings::current().exportMono);

    const QString root = test::makeTempDir();
    AppSettings::load(root);
    EXPECT_TRUE(AppSettings::current().exportMono); // the library's own value replaces it
    EXPECT_EQ(stored(root), QStringLiteral("<none>"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppSettingsTest, AnUnreadableSettingsFileIsNeverOverwritten)
{
    const QString root = test::makeTempDir();
    const QByteArray broken = "{\"playbackMono\": false, \"libraryDescription\": \"Surf\"\n"; // no closing brace
    ASSERT_TRUE(test::writeFile(settingsPath(root), broken));
    AppDefaults::setValue(QStringLiteral("Frondel.skimming"), false);

    AppSettings::load(root);
    EXPECT_TRUE(AppSettings::current().playbackMono); // read as empty settings
    EXPECT_FALSE(AppSettings::current().skimming);    // copied in memory only
    QSignalSpy changed(&AppEvents::shared(), &AppEvents::libraryPrefsChanged);
    AppSettings::update([](LibraryPrefs &p) { p.preferredAudioTrack = PreferredAudioTrack::Mono; });
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(AppSettings::current().preferredAudioTrack, PreferredAudioTrack::Mono);
    EXPECT_EQ(fileText(settingsPath(root)), broken);
}

} // namespace
} // namespace frondel
