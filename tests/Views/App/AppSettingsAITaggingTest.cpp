// The settings window's AI tagging section: shown with a library only, the
// import switch written only when flipped, the description's Save and Reset
// rules, and the prompt preview.
#include "Harness/AppTestFixture.h"

#include "Library/LibrarySettings.h"
#include "Views/App/GeneralSettingsView.h"
#include "Views/App/SettingsWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace frondel::test {
namespace {

// Decoded once from the UTF-8 constant, so the editor's text and placeholder are compared with the
// same string the settings code uses.
const QString kDefaultAIDescription = QString::fromUtf8(LibrarySettings::kDefaultDescription);

class AppSettingsAITaggingTest : public AppFixture
{
protected:
    // Opens the settings window and hands back its General tab. The tests keep this pointer while
    // libraries open and close, so the same view has to follow each change.
    GeneralSettingsView *general()
    {
        windows->openSettings();
        return windows->settingsWindow()->generalTab();
    }
    // A missing file and an unreadable one both give empty bytes.
    static QByteArray settingsFile(const QString &library)
    {
        QFile file(library + "/settings.jsonc");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Writes raw bytes, bypassing LibrarySettings, so comments and spacing reach the disk exactly
    // as given. ASSERT_TRUE needs a void function and leaves only this helper, not the calling
    // test.
    static void writeSettings(const QString &library, const QByteArray &text)
    {
        QFile file(library + "/settings.jsonc");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
};

TEST_F(AppSettingsAITaggingTest, SectionShowsWithALibraryAndTheSwitchWritesOnlyWhenFlipped)
{
    // The view is fetched before any library is open, so the section has to appear and vanish in
    // response to open and close.
    GeneralSettingsView *view = general();
    EXPECT_TRUE(view->aiSection()->isHidden());

    const QString library = makeLibrary();
    // The comments and the explicit false make any rewrite visible: saving the parsed values again
    // would lose the notes and change the bytes.
    const QByteArray mine = "// my own notes\n{\n  \"autoTag\": false // keep off\n}\n";
    writeSettings(library, mine);
    store->open(library);
    EXPECT_FALSE(view->aiSection()->isHidden());
    EXPECT_FALSE(view->autoTagSwitch()->isChecked());
    // Hiding, showing and reloading all set the controls from stored values, and none of that may
    // count as the user flipping the switch.
    view->hide();
    view->show(); // the tab comes on screen again
    view->reloadAbout();
    EXPECT_EQ(settingsFile(library), mine) << "showing the section rewrites nothing: " << settingsFile(library).toStdString();

    // The switch starts off because the file says false. The first click turns it on, which is
    // stored as no key at all; the second turns it off and stores false.
    view->autoTagSwitch()->click();
    EXPECT_FALSE(LibrarySettings::load(library).raw().contains("autoTag")) << "on is the default: the key goes";
    view->autoTagSwitch()->click();
    // A missing key reads as undefined, which differs from false, so this proves the value was
    // really written.
    EXPECT_EQ(LibrarySettings::load(library).raw().value("autoTag"), QJsonValue(false));

    store->close();
    EXPECT_TRUE(view->aiSection()->isHidden());
}

TEST_F(AppSettingsAITaggingTest, SaveAndResetFollowTheSavedDescription)
{
    const QString library = makeLibrary();
    store->open(library);
    GeneralSettingsView *view = general();
    QPlainTextEdit *editor = view->aboutEditor();
    EXPECT_EQ(editor->toPlainText(), kDefaultAIDescription);
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->resetButton()->isEnabled());

    // White space at the ends does not count as a change, so the text still equals the saved
    // description and Save stays off.
    editor->setPlainText(kDefaultAIDescription + "   \n");
    EXPECT_FALSE(view->saveButton()->isEnabled()) << "only white space added";

    // The two leading spaces and the final line break are trimmed on saving, and the editor then
    // shows the trimmed text, so Save turns off again.
    editor->setPlainText("  Yoga classes filmed at the studio.\n");
    EXPECT_TRUE(view->saveButton()->isEnabled());
    view->saveButton()->click();
    EXPECT_EQ(LibrarySettings::load(library).raw().value("libraryDescription"), "Yoga classes filmed at the studio.");
    EXPECT_EQ(editor->toPlainText(), "Yoga classes filmed at the studio.");
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_TRUE(view->resetButton()->isEnabled());

    // Unsaved text goes when the library changes.
    editor->setPlainText("draft");
    // The draft is dropped, not saved: the new library shows the default, and returning to the
    // first shows its last saved text.
    store->open(makeLibrary());
    EXPECT_EQ(editor->toPlainText(), kDefaultAIDescription);
    store->open(library);
    EXPECT_EQ(editor->toPlainText(), "Yoga classes filmed at the studio.");

    // Clearing shows the placeholder; saving it removes the key.
    editor->clear();
    EXPECT_EQ(editor->placeholderText(), kDefaultAIDescription);
    // Empty text differs from the saved description, so it can be saved, and saving it means going
    // back to the default.
    EXPECT_TRUE(view->saveButton()->isEnabled());
    view->saveButton()->click();
    EXPECT_FALSE(LibrarySettings::load(library).raw().contains("libraryDescription"));
    EXPECT_EQ(editor->toPlainText(), kDefaultAIDescription);
    EXPECT_FALSE(view->resetButton()->isEnabled());

    // Reset works on a saved description, so one is stored first. A single click removes the key
    // and refills the editor, with no Save needed afterwards.
    editor->setPlainText("Something");
    view->saveButton()->click();
    view->resetButton()->click();
    EXPECT_FALSE(LibrarySettings::load(library).raw().contains("libraryDescription"));
    EXPECT_EQ(editor->toPlainText(), kDefaultAIDescription);
}

TEST_F(AppSettingsAITaggingTest, PreviewIsTheWholePromptFromTheSavedDescription)
{
    const QString library = makeLibrary();
    store->open(library);
    // The placeholder inside the description must be replaced as well, which is why the digest is
    // expected twice in the preview: once in this sentence and once in the fixed text after it.
    store->setLibraryDescription("Dance footage. {{PROPERTIES}}");
    GeneralSettingsView *view = general();
    // This text stays in the editor without a Save, so finding it in the preview would mean the
    // preview read the editor and not the store.
    view->aboutEditor()->setPlainText("unsaved words");
    EXPECT_TRUE(view->previewText()->isHidden());
    view->previewDisclosure()->click();
    EXPECT_FALSE(view->previewText()->isHidden());
    const QString preview = view->previewText()->toPlainText();
    const QString digest = store->aiPropertiesDigest();
    // The saved "Dance footage. {{PROPERTIES}}" becomes "Dance footage. " plus the digest, then a
    // blank line and the fixed wording.
    EXPECT_TRUE(preview.startsWith("Dance footage. " + digest + "\n\nThis is one clip from it.")) << preview.toStdString();
    EXPECT_TRUE(preview.contains("mean the following:\n\n" + digest + "\n\nPick only tags"));
    EXPECT_FALSE(preview.contains("unsaved words"));
    EXPECT_FALSE(preview.contains("{{PROPERTIES}}"));
    EXPECT_TRUE(preview.endsWith("rather than guessing."));
}

} // namespace
} // namespace frondel::test
