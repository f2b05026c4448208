// The settings window's General tab: preferences written to the library's
// settings.jsonc through the one update call, and read back.
#include "Harness/AppTestFixture.h"

#include "Harness/MediaFixtures.h"
#include "Library/LibrarySettings.h"
#include "Support/AppEvents.h"
#include "Support/AppSettings.h"
#include "Views/App/GeneralSettingsView.h"
#include "Views/App/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>

namespace frondel::test {
namespace {

class AppSettingsWindowTest : public AppFixture
{
protected:
    // Returns the tab of the window that openSettings brings up; the tests hold on to it across
    // library changes to see it refresh.
    GeneralSettingsView *general()
    {
        windows->openSettings();
        return windows->settingsWindow()->generalTab();
    }

    // Reads the three preferences back from the disk, not from the store, as one line in a fixed
    // order. A missing key shows as "-", so a file with only playbackMono set to false gives
    // "playbackMono=false exportMono=- preferredAudioTrack=-".
    static QString storedKeys(const QString &library)
    {
        const QJsonObject raw = LibrarySettings::load(library).raw();
        QStringList parts;
        for (const char *key : {"playbackMono", "exportMono", "preferredAudioTrack"}) {
            const QJsonValue value = raw.value(QLatin1String(key));
            parts << QLatin1String(key) + QLatin1Char('=')
                         + (value.isBool() ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                           : value.toString(QStringLiteral("-")));
        }
        return parts.join(QLatin1Char(' '));
    }
};

TEST_F(AppSettingsWindowTest, ThePreferencesAreWrittenToTheLibraryAndReadBack)
{
    const QString library = makeLibrary();
    store->open(library);
    GeneralSettingsView *view = general();
    // The spy starts after the library and the window are open, so it counts only the notices
    // caused by the three changes below.
    QSignalSpy notices(&AppEvents::shared(), &AppEvents::libraryPrefsChanged);

    EXPECT_FALSE(view->isNoLibraryNoteShown());
    EXPECT_TRUE(view->playbackMonoSwitch()->isEnabled());
    EXPECT_TRUE(view->playbackMonoSwitch()->isChecked());
    EXPECT_EQ(view->preferredTrackPicker()->currentText(), QStringLiteral("Stereo"));

    view->playbackMonoSwitch()->click();
    // Index 2 is Mono, as the stored value and the picker's text show further down.
    view->preferredTrackPicker()->setCurrentIndex(2);
    view->exportMonoSwitch()->click();

    // One notice per change: two switches and one pick make three. More would mean that refreshing
    // the view writes again.
    EXPECT_EQ(notices.count(), 3);
    EXPECT_EQ(storedKeys(library), QStringLiteral("playbackMono=false exportMono=false preferredAudioTrack=mono"));
    // The store's copy in memory has to agree with the file just read.
    EXPECT_EQ(store->prefs().preferredAudioTrack, PreferredAudioTrack::Mono);

    // Another library has its own; coming back reads the stored ones.
    store->open(makeLibrary());
    // The new library shows the defaults, so nothing carries over from the one before.
    EXPECT_TRUE(view->playbackMonoSwitch()->isChecked());
    EXPECT_EQ(view->preferredTrackPicker()->currentText(), QStringLiteral("Stereo"));
    store->open(library);
    EXPECT_FALSE(view->playbackMonoSwitch()->isChecked());
    EXPECT_FALSE(view->exportMonoSwitch()->isChecked());
    EXPECT_EQ(view->preferredTrackPicker()->currentText(), QStringLiteral("Mono"));
}

TEST_F(AppSettingsWindowTest, AChangeMadeElsewhereShowsAtOnce)
{
    store->open(makeLibrary());
    GeneralSettingsView *view = general();

    // The change goes past the view's own controls. The picker is read straight afterwards without
    // running the event loop, so the notice must reach the view within this call.
    AppSettings::update([](LibraryPrefs &prefs) { prefs.preferredAudioTrack = PreferredAudioTrack::Spatial; });

    EXPECT_EQ(view->preferredTrackPicker()->currentText(), QStringLiteral("Spatial"));
}

TEST_F(AppSettingsWindowTest, WithoutALibraryTheNoteShowsAndNothingIsWritten)
{
    const QString library = makeLibrary();
    store->open(library);
    // Opening and closing first gives a state without a library that follows a real one, and a
    // known folder in which to look for an unwanted file.
    store->close();
    GeneralSettingsView *view = general();

    EXPECT_TRUE(view->isNoLibraryNoteShown());
    // Only the playback switch is disabled; the export switch and the track picker still take
    // changes, which are held in memory.
    EXPECT_FALSE(view->playbackMonoSwitch()->isEnabled());
    EXPECT_TRUE(view->exportMonoSwitch()->isEnabled());
    EXPECT_TRUE(view->preferredTrackPicker()->isEnabled());

    // Index 1 is Spatial. The pick reaches the current settings, while the closed library's folder
    // gets no settings file.
    view->preferredTrackPicker()->setCurrentIndex(1);
    EXPECT_EQ(AppSettings::current().preferredAudioTrack, PreferredAudioTrack::Spatial);
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/settings.jsonc")));

    // The next library's own values replace the in-memory change.
    store->open(library);
    EXPECT_EQ(view->preferredTrackPicker()->currentText(), QStringLiteral("Stereo"));
    EXPECT_FALSE(view->isNoLibraryNoteShown());
}

} // namespace
} // namespace frondel::test

namespace frondel::test {
namespace {

// The track picker applies the choice to the open library's originals, and
// only when the user changes it: another library opening while the tab is
// shown (with a different stored track) leaves that library's files alone.
TEST_F(AppSettingsWindowTest, OnlyTheUsersPickRewritesTheOriginals)
{
    // Builds a library with one two-track movie and its database row, and returns the movie's
    // path. The row is written before the store opens the library, so the clip is there from the
    // start.
    const auto addMovie = [](const QString &library) {
        const QString id = makeRecordId();
        const QString file = library + QStringLiteral("/originals/") + id + QStringLiteral(".mov");
        // The first audio track starts enabled and the second disabled, which audioEnabledFlags
        // reports as "2:on 3:off".
        EXPECT_TRUE(makeMultiTrackMovie(file, {AudioTrackSpec(2, true), AudioTrackSpec(1, false)}));
        Library::openOrCreate(library).database()->write([&](Connection &c) {
            MediaItem clip;
            clip.id = id;
            clip.filename = QStringLiteral("clip.mov");
            // The relative path uses the same id as the file created above; if the two differed,
            // the row would point at no movie.
            clip.relativePath = id + QStringLiteral(".mov");
            clip.fileHash = QStringLiteral("old");
            clip.importedAt = QDateTime::currentDateTimeUtc();
            clip.insert(c);
        });
        return file;
    };
    const QString first = makeLibrary();
    const QString firstMovie = addMovie(first);
    const QString second = makeLibrary();
    const QString secondMovie = addMovie(second);
    // The second library asks for mono while its movie still has the first track enabled. A
    // rewrite on opening would therefore change the flags and be noticed.
    LibrarySettings::merge({{QStringLiteral("preferredAudioTrack"), QJsonValue(QStringLiteral("mono"))}}, second);

    store->open(first);
    GeneralSettingsView *view = general();
    view->preferredTrackPicker()->setCurrentIndex(2); // Mono
    // The rewrite runs in the background, so the file is polled until the flags have swapped from
    // "2:on 3:off" to "2:off 3:on", for at most 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return audioEnabledFlags(firstMovie) == QStringLiteral("2:off 3:on"); }, 30000));

    // The new flags can be seen in the file before the run has ended. Without this wait, the check
    // after the second open could catch the first library's run and fail wrongly.
    ASSERT_TRUE(waitUntil([&] { return !LibraryStoreTestAccess::isApplyingAudioTrack(*store); }, 30000));

    store->open(second);
    EXPECT_EQ(view->preferredTrackPicker()->currentText(), QStringLiteral("Mono"));
    // A run starts synchronously and needs the event loop to end: none was
    // started by the open.
    EXPECT_FALSE(LibraryStoreTestAccess::isApplyingAudioTrack(*store));
    // The flags are read again after settling, so a late change to the second movie would also be
    // caught.
    settle();
    EXPECT_EQ(audioEnabledFlags(secondMovie), QStringLiteral("2:on 3:off"));
}

} // namespace
} // namespace frondel::test
