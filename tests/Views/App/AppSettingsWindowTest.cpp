// The settings window's General tab: preferences written to the library's
// settings.jsonc through the one update call, and read back.
#include "Harness/AppTestFixture.h"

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
    GeneralSettingsView *general()
    {
        windows->openSettings();
        return windows->settingsWindow()->generalTab();
    }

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
    QSignalSpy notices(&AppEvents::shared(), &AppEvents::libraryPrefsChanged);

    EXPECT_FALSE(view->isNoLibraryNoteShown());
    EXPECT_TRUE(view->playbackMonoSwitch()->isEnabled());
    EXPECT_TRUE(view->playbackMonoSwitch()->isChecked());
    EXPECT_EQ(view->preferredTrackPicker()->currentText(), QStringLiteral("Stereo"));

    view->playbackMonoSwitch()->click();
    view->preferredTrackPicker()->setCurrentIndex(2);
    view->exportMonoSwitch()->click();

    EXPECT_EQ(notices.count(), 3);
    EXPECT_EQ(storedKeys(library), QStringLiteral("playbackMono=false exportMono=false preferredAudioTrack=mono"));
    EXPECT_EQ(store->prefs().preferredAudioTrack, PreferredAudioTrack::Mono);

    // Another library has its own; coming back reads the stored ones.
    store->open(makeLibrary());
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

    AppSettings::update([](LibraryPrefs &prefs) { prefs.preferredAudioTrack = PreferredAudioTrack::Spatial; });

    EXPECT_EQ(view->preferredTrackPicker()->currentText(), QStringLiteral("Spatial"));
}

TEST_F(AppSettingsWindowTest, WithoutALibraryTheNoteShowsAndNothingIsWritten)
{
    const QString library = makeLibrary();
    store->open(library);
    store->close();
    GeneralSettingsView *view = general();

    EXPECT_TRUE(view->isNoLibraryNoteShown());
    EXPECT_FALSE(view->playbackMonoSwitch()->isEnabled());
    EXPECT_TRUE(view->exportMonoSwitch()->isEnabled());
    EXPECT_TRUE(view->preferredTrackPicker()->isEnabled());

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
