// The General tab as a whole: what it shows with and without a library,
// what a library switch reloads, and a settings.jsonc that does not read
// back, which nothing on the tab may rewrite.
#include "Harness/AppTestFixture.h"

#include "Library/LibrarySettings.h"
#include "Support/AppDefaults.h"
#include "Support/AppSettings.h"
#include "Support/WindowOpener.h"
#include "Views/App/GeneralSettingsView.h"
#include "Views/App/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <functional>

namespace frondel::test {
namespace {

// Drives the General settings tab against real library folders and compares what it shows as one
// line of text. Each library gets a hand-written settings.jsonc before the store opens it, so the
// tab can be checked against known input and the file read back afterwards as raw bytes. The tests
// change the store's library under an open tab, click and type in its controls, and watch both the
// shown state and the file. The last test goes through the settings window itself and the stored
// name of its chosen tab.
const QString kDefaultDescriptionText = QString::fromUtf8(LibrarySettings::kDefaultDescription);

class GeneralSettingsViewTest : public AppFixture
{
protected:
    // The settings window has to be opened before settingsWindow() is used, so every test gets the
    // tab through here. The view belongs to that window and must not be deleted by the test.
    GeneralSettingsView *general()
    {
        windows->openSettings();
        return windows->settingsWindow()->generalTab();
    }
    // Raw bytes rather than parsed settings, so a changed comment, space or line end counts as a
    // rewrite. A file that cannot be opened gives the same empty array as an empty file.
    static QByteArray settingsFile(const QString &library)
    {
        QFile file(library + "/settings.jsonc");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Uses EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which a
    // function returning a path cannot do. The path therefore comes back even if the write failed.
    static QString libraryWith(const QByteArray &settings)
    {
        const QString library = makeLibrary();
        EXPECT_TRUE(writeFile(library + "/settings.jsonc", settings));
        return library;
    }
    // What the tab shows, as one line.
    static QString shown(GeneralSettingsView *view)
    {
        QStringList parts;
        parts << (view->isNoLibraryNoteShown() ? "note" : "no note");
        parts << (view->playbackMonoSwitch()->isEnabled() ? "playback enabled" : "playback disabled");
        // isHidden() looks at the section's own flag, so the answer does not depend on whether the
        // window around it is on screen. The two-argument arg() fills both places in one pass, so
        // a "%1" typed into the description would stay as it is.
        parts << (view->aiSection()->isHidden() ? "no AI section"
                                                : QStringLiteral("autoTag %1, about \"%2\"")
                                                      .arg(QString::fromLatin1(view->autoTagSwitch()->isChecked() ? "on" : "off"),
                                                           view->aboutEditor()->toPlainText()));
        return parts.join(", ");
    }
};

TEST_F(GeneralSettingsViewTest, WithoutALibraryTheNoteComesFirstAndOnlyThePreferencesShow)
{
    GeneralSettingsView *view = general();
    EXPECT_EQ(shown(view), "note, playback disabled, no AI section");
    // itemAt(0)->widget() is null when the first layout item is a spacer or a nested layout, hence
    // the check before its object name is read.
    QWidget *first = view->layout()->itemAt(0)->widget();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), "noLibraryNote");
    EXPECT_TRUE(view->exportMonoSwitch()->isEnabled());
    EXPECT_TRUE(view->preferredTrackPicker()->isEnabled());

    // In memory only: the switch and the picker keep what was chosen.
    const bool exportMono = AppSettings::current().exportMono;
    view->exportMonoSwitch()->click();
    view->preferredTrackPicker()->setCurrentIndex(1);
    EXPECT_EQ(AppSettings::current().exportMono, !exportMono);
    EXPECT_EQ(AppSettings::current().preferredAudioTrack, PreferredAudioTrack::Spatial);
    EXPECT_EQ(view->exportMonoSwitch()->isChecked(), !exportMono);
    EXPECT_EQ(view->preferredTrackPicker()->currentText(), "Spatial");
}

// The second file has no autoTag member, yet the switch is expected on: a missing member reads as
// on, and the "off" of the first library must not carry over.
TEST_F(GeneralSettingsViewTest, ALibrarySwitchReloadsTheSwitchAndTheDescriptionDroppingUnsavedText)
{
    const QString first = libraryWith("{\"autoTag\": false, \"libraryDescription\": \"Surf lessons.\"}\n");
    // Hand-edited, with a comma after its last member and a comment.
    const QString second = libraryWith("{\n  \"libraryDescription\": \"Kettlebell drills.\", // what it is\n}\n");
    store->open(first);
    GeneralSettingsView *view = general();
    EXPECT_EQ(shown(view), "no note, playback enabled, autoTag off, about \"Surf lessons.\"");

    // Typed but not saved. Opening another library has to replace this text, and Save has to be
    // off afterwards because the editor then holds what is stored.
    view->aboutEditor()->setPlainText("unsaved words");
    store->open(second);
    EXPECT_EQ(shown(view), "no note, playback enabled, autoTag on, about \"Kettlebell drills.\"");
    EXPECT_FALSE(view->saveButton()->isEnabled());

    view->aboutEditor()->setPlainText("more unsaved words");
    store->close();
    EXPECT_EQ(shown(view), "note, playback disabled, no AI section");

    store->open(first);
    EXPECT_EQ(shown(view), "no note, playback enabled, autoTag off, about \"Surf lessons.\"");
    // Nothing was written by reloading.
    EXPECT_EQ(settingsFile(first), "{\"autoTag\": false, \"libraryDescription\": \"Surf lessons.\"}\n");
}

TEST_F(GeneralSettingsViewTest, AnUnreadableSettingsFileIsLeftByteForByte)
{
    // One missing brace away from valid: it reads as empty settings.
    const QByteArray broken = "// my notes\n{\"autoTag\": false, \"libraryDescription\": \"Surf lessons.\"\n";
    // The text holds "autoTag": false, but the tab is expected to show the switch on and the
    // default description, which proves the file was read as empty settings and not in part.
    const QString library = libraryWith(broken);
    store->open(library);
    GeneralSettingsView *view = general();
    EXPECT_EQ(shown(view), "no note, playback enabled, autoTag on, about \"" + kDefaultDescriptionText + "\"");

    // The steps run in this order on the same open library, each on the state the one before it
    // left. The file is compared after every step, so the name in a failure tells which action
    // wrote to it.
    struct Step
    {
        const char *name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"the import switch off",
         [&] {
             view->autoTagSwitch()->click();
             EXPECT_FALSE(view->autoTagSwitch()->isChecked()) << "the switch keeps what was chosen";
         }},
        {"the import switch on", [&] { view->autoTagSwitch()->click(); }},
        {"saving a description",
         [&] {
             view->aboutEditor()->setPlainText("Yoga classes.");
             view->saveButton()->click();
             // It could not be stored: the editor shows what is stored.
             EXPECT_EQ(view->aboutEditor()->toPlainText(), kDefaultDescriptionText);
         }},
        {"resetting the description", [&] { store->setLibraryDescription("Yoga classes."); view->resetButton()->click(); }},
        {"the playback switch", [&] { view->playbackMonoSwitch()->click(); }},
        {"the export switch", [&] { view->exportMonoSwitch()->click(); }},
        {"the track picker",
         [&] {
             view->preferredTrackPicker()->setCurrentIndex(1);
             // The track is applied to the library's clips off the GUI thread.
             EXPECT_TRUE(waitUntil([&] { return !LibraryStoreTestAccess::isApplyingAudioTrack(*store); }, 30000));
         }},
        {"a library switch and back",
         [&] {
             store->open(makeLibrary());
             store->open(library);
         }},
        {"the tab shown again",
         [&] {
             view->hide();
             view->show();
         }},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(settingsFile(library), broken) << step.name;
    }
}

TEST_F(GeneralSettingsViewTest, AStoredTabThatIsNoTabOpensGeneral)
{
    // The stored name has to match exactly: "General" differs from the tab's object name "general"
    // in its capital and "general " in its trailing space, so both fall back just as "bogus" and
    // the empty string do.
    for (const char *stored : {"bogus", "General", "", "general "}) {
        AppDefaults::setValue(QString::fromLatin1(WindowOpener::kSettingsTabKey), QString::fromLatin1(stored));
        // A new window for each value, built after the value is stored, so that its starting tab
        // comes from that value and not from the round before.
        SettingsWindow window(*store);
        EXPECT_EQ(window.tabs()->currentWidget()->objectName(), "general") << stored;
        EXPECT_EQ(window.tabs()->tabText(window.tabs()->currentIndex()), "General") << stored;
    }
}

} // namespace
} // namespace frondel::test
