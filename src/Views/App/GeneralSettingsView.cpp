/*
 * Shows the open library's general settings and writes the user's changes back. Values come in
 * through two paths: follow() copies the store's preferences into the play, track and export
 * controls, and reloadAbout() fills the AI section from the library's description and settings
 * file. Both block the signals of the controls they set, so only user actions reach the handlers
 * that write. follow() calls reloadAbout() when the library's root path differs from the one last
 * shown. The prompt preview is built from saved data and only while it is unfolded.
 */
#include "Views/App/GeneralSettingsView.h"

#include "AI/TaggingPrompt.h"
#include "Library/Library.h"
#include "Library/LibrarySettings.h"
#include "Store/LibraryStore.h"
#include "Support/AppSettings.h"
#include "Views/Common/TextStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

QLabel *makeExplanation(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(TextStyle::font(TextStyle::Style::Callout));
    TextStyle::setColor(label, TextStyle::secondary(parent->palette()));
    return label;
}

// The box always gets a QVBoxLayout; callers add their rows through layout() and, for a nested
// row, cast it back to that type.
QGroupBox *makeSection(const QString &title, QWidget *parent)
{
    auto *section = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(section);
    layout->setSpacing(6);
    return section;
}

// The track picker's choices, in this order.
constexpr PreferredAudioTrack kTracks[] = {PreferredAudioTrack::Stereo, PreferredAudioTrack::Spatial,
                                           PreferredAudioTrack::Mono};

} // namespace

GeneralSettingsView::GeneralSettingsView(LibraryStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setMinimumWidth(kMinimumWidth);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);

    // Only while no library is open.
    m_noLibraryNote = makeExplanation(
        QStringLiteral(u"Open a library to change its settings \u2014 they live in the library's "
                       "<code>settings.jsonc</code>, so they travel with the footage."),
        this);
    m_noLibraryNote->setObjectName(QStringLiteral("noLibraryNote"));
    // The text contains markup, so the format is set outright and not left to the label's
    // detection.
    static_cast<QLabel *>(m_noLibraryNote)->setTextFormat(Qt::RichText);
    column->addWidget(m_noLibraryNote);

    QGroupBox *play = makeSection(QStringLiteral("Play options"), this);
    m_playbackMono = new QCheckBox(QStringLiteral("Consolidate to mono"), play);
    play->layout()->addWidget(m_playbackMono);
    play->layout()->addWidget(makeExplanation(
        QStringLiteral(u"Every audio channel is heard from both speakers while playing \u2014 a lav on the left and "
                       u"a shotgun on the right play together. The file is not changed."),
        play));
    column->addWidget(play);

    QGroupBox *audio = makeSection(QStringLiteral("iPhone audio"), this);
    auto *trackRow = new QHBoxLayout;
    auto *trackLabel = new QLabel(QStringLiteral("Preferred audio track"), audio);
    m_preferredTrack = new QComboBox(audio);
    // These items must stay in the order of kTracks, because the handler below uses the picker's
    // index to look up the track: index 1 is "Spatial" here and PreferredAudioTrack::Spatial
    // there.
    m_preferredTrack->addItems({QStringLiteral("Stereo"), QStringLiteral("Spatial"), QStringLiteral("Mono")});
    trackLabel->setBuddy(m_preferredTrack);
    trackRow->addWidget(trackLabel);
    trackRow->addStretch(1);
    trackRow->addWidget(m_preferredTrack);
    // QLayout itself has no addLayout(). The cast holds because makeSection() installed the
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(audio->layout())->addLayout(trackRow);
    audio->layout()->addWidget(makeExplanation(
        QStringLiteral(u"iPhone clips carry a stereo mix and a spatial capture, and an external mic can add a mono "
                       u"track. The one chosen here plays by default \u2014 set on import and, when changed, across "
                       u"the open library. The other tracks stay in the file."),
        audio));
    column->addWidget(audio);

    QGroupBox *exporting = makeSection(QStringLiteral("Export options"), this);
    m_exportMono = new QCheckBox(QStringLiteral("Consolidate to mono"), exporting);
    exporting->layout()->addWidget(m_exportMono);
    exporting->layout()->addWidget(makeExplanation(
        QStringLiteral("Exported copies get one merged mono track. Turn off to export the original tracks; the "
                       "export panel can still choose per export."),
        exporting));
    column->addWidget(exporting);
    buildAISection(this);
    column->addWidget(m_aiSection);
    column->addStretch(1);

    // toggled is also emitted when code changes the box, which is why follow() has to block it.
    // The lambda changes a single field and leaves the other preferences as they are.
    connect(m_playbackMono, &QCheckBox::toggled, this,
            [](bool on) { AppSettings::update([on](LibraryPrefs &prefs) { prefs.playbackMono = on; }); });
    connect(m_exportMono, &QCheckBox::toggled, this,
            [](bool on) { AppSettings::update([on](LibraryPrefs &prefs) { prefs.exportMono = on; }); });
    // Only the user's choice in the picker rewrites the originals (follow()
    // sets the picker with its signals blocked): another library opening
    // while the tab is shown changes the preference too, and its files are
    // not to be edited unasked.
    connect(m_preferredTrack, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports index -1 when it has no current item, which would read outside
        // kTracks.
        if (index < 0 || index >= int(std::size(kTracks)))
            return;
        const PreferredAudioTrack track = kTracks[index];
        // Has to be worked out before the update: the store keeps its copy equal to AppSettings,
        // so a comparison made afterwards could find the new track already there and skip the
        // rewrite.
        const bool changed = m_store.prefs().preferredAudioTrack != track;
        AppSettings::update([track](LibraryPrefs &prefs) { prefs.preferredAudioTrack = track; });
        if (changed)
            m_store.applyPreferredAudioTrack();
    });

    connect(&m_store, &LibraryStore::prefsChanged, this, &GeneralSettingsView::follow);
    connect(&m_store, &LibraryStore::libraryChanged, this, &GeneralSettingsView::follow);
    // The preview includes the store's digest of the AI properties, so it is rebuilt when the
    // catalog changes and not only when the description does.
    connect(&m_store, &LibraryStore::catalogChanged, this, &GeneralSettingsView::refreshPreview);
    follow();
    // Needed even after follow(): with no library open the root path is empty, which matches the
    // initial m_shownRoot, so follow() would leave the AI section unfilled.
    reloadAbout();
}

// Asks isHidden() and not isVisible(), so the answer reflects what follow() decided even while the
// settings window or this tab is not on screen.
bool GeneralSettingsView::isNoLibraryNoteShown() const { return !m_noLibraryNote->isHidden(); }

// Runs for preference changes as well as for a library being opened or closed, so it must be
// harmless to call repeatedly with nothing changed.
void GeneralSettingsView::follow()
{
    // The store's copy, which it keeps equal to AppSettings::current(). The
    // controls are set without writing back what they were given.
    const LibraryPrefs &prefs = m_store.prefs();
    const bool libraryOpen = m_store.hasLibrary();
    {
        const QSignalBlocker a(m_playbackMono), b(m_exportMono), c(m_preferredTrack);
        m_playbackMono->setChecked(prefs.playbackMono);
        m_exportMono->setChecked(prefs.exportMono);
        for (int i = 0; i < int(std::size(kTracks)); ++i) {
            // A stored track that matches no entry of kTracks leaves the picker where it was.
            if (kTracks[i] == prefs.preferredAudioTrack)
                m_preferredTrack->setCurrentIndex(i);
        }
    }
    m_noLibraryNote->setVisible(!libraryOpen);
    m_playbackMono->setEnabled(libraryOpen);
    m_aiSection->setVisible(libraryOpen);
    const QString root = libraryOpen ? m_store.library()->rootPath() : QString();
    // The editor is reloaded only for a different library. Switching "Consolidate to mono" in the
    // same library also leads here, and reloading then would throw away text the user has typed
    // but not saved.
    if (root != m_shownRoot)
        reloadAbout();
}

// Must run before the constructor's first follow(), which uses m_aiSection and may go on to fill
// the editor, the switch and the buttons made here.
void GeneralSettingsView::buildAISection(QWidget *parent)
{
    m_aiSection = new QGroupBox(QStringLiteral("AI tagging"), parent);
    m_aiSection->setObjectName(QStringLiteral("aiTaggingSection"));
    auto *rows = new QVBoxLayout(m_aiSection);
    rows->setSpacing(8);

    m_autoTag = new QCheckBox(QStringLiteral("Tag with AI when importing"), m_aiSection);
    rows->addWidget(m_autoTag);
    auto *autoTagNote = new QLabel(QStringLiteral("Every imported clip is tagged with AI: named and described, its AI "
                                                  "properties filled and its highlights marked, in place of what was "
                                                  "there."),
                                   m_aiSection);
    autoTagNote->setWordWrap(true);
    autoTagNote->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(autoTagNote, TextStyle::secondary(palette()));
    rows->addWidget(autoTagNote);

    rows->addSpacing(6);
    auto *aboutTitle = new QLabel(QStringLiteral("About this library"), m_aiSection);
    QFont bold = TextStyle::font(TextStyle::Style::Subheadline);
    bold.setBold(true);
    aboutTitle->setFont(bold);
    rows->addWidget(aboutTitle);

    m_about = new QPlainTextEdit(m_aiSection);
    m_about->setObjectName(QStringLiteral("aboutEditor"));
    m_about->setFont(TextStyle::font(TextStyle::Style::Body));
    m_about->setMinimumHeight(140);
    m_about->setPlaceholderText(QString::fromUtf8(LibrarySettings::kDefaultDescription));
    // Tab moves on to the next control and does not insert a tab character, so the buttons below
    // can be reached from the keyboard.
    m_about->setTabChangesFocus(true);
    rows->addWidget(m_about);

    auto *aboutNote = new QLabel(QStringLiteral(u"How the prompt opens: what the footage is, who's in it, what it's "
                                                u"for. The rest of the prompt is the app's \u2014 the task, and every "
                                                u"AI-filled property and tag with its description, so the Properties "
                                                u"tab is where you steer the model. Stored in the library's "
                                                u"<code>settings.jsonc</code>."),
                                 m_aiSection);
    aboutNote->setTextFormat(Qt::RichText);
    aboutNote->setWordWrap(true);
    aboutNote->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(aboutNote, TextStyle::secondary(palette()));
    rows->addWidget(aboutNote);

    auto *buttons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("Save"), m_aiSection);
    m_reset = new QPushButton(QStringLiteral("Reset to Default"), m_aiSection);
    buttons->addWidget(m_save);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    rows->addLayout(buttons);

    m_previewToggle = new QToolButton(m_aiSection);
    m_previewToggle->setText(QStringLiteral("Preview the whole prompt"));
    m_previewToggle->setFont(TextStyle::font(TextStyle::Style::Caption));
    m_previewToggle->setCheckable(true);
    m_previewToggle->setAutoRaise(true);
    m_previewToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_previewToggle->setArrowType(Qt::RightArrow);
    rows->addWidget(m_previewToggle);
    m_preview = new QPlainTextEdit(m_aiSection);
    m_preview->setObjectName(QStringLiteral("promptPreview"));
    m_preview->setReadOnly(true);
    // Comes after setReadOnly(), which sets the interaction flags itself and would overwrite
    // these. They let the prompt be selected and copied with mouse or keyboard.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(TextStyle::font(TextStyle::Style::Caption).pointSizeF());
    m_preview->setFont(mono);
    m_preview->setFixedHeight(200);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Starts folded, in agreement with the unchecked toggle and its right arrow. This explicit
    // hiding is also what refreshPreview() tests.
    m_preview->setVisible(false);
    rows->addWidget(m_preview);

    // Only the user's flip writes the key: reloading sets the switch with
    // its signals blocked, so showing the tab never rewrites the file (and
    // never drops the comments the user keeps in it).
    connect(m_autoTag, &QCheckBox::toggled, this, [this](bool on) {
        // The settings file lives in the library folder, so without a library there is nowhere to
        // write.
        if (!m_store.hasLibrary())
            return;
        LibrarySettings::Changes changes;
        // Switching off stores an explicit false; switching on passes no value for the key instead
        // of writing true.
        changes.insert(QString::fromUtf8(LibrarySettings::kAutoTagKey),
                       on ? std::nullopt : std::optional<QJsonValue>(QJsonValue(false)));
        LibrarySettings::merge(changes, m_store.library()->rootPath());
    });
    connect(m_about, &QPlainTextEdit::textChanged, this, &GeneralSettingsView::updateAIButtons);
    connect(m_save, &QPushButton::clicked, this, [this]() {
        m_store.setLibraryDescription(m_about->toPlainText());
        // Reads the description back from the store, so the editor and m_savedAbout both hold what
        // the store now returns, and the buttons are judged against that.
        reloadAbout();
    });
    connect(m_reset, &QPushButton::clicked, this, [this]() {
        m_store.setLibraryDescription(QString());
        reloadAbout();
    });
    connect(m_previewToggle, &QToolButton::toggled, this, [this](bool open) {
        m_previewToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        // Visibility must change before the refresh, because refreshPreview() returns early while
        // the preview is hidden. On folding, that same test makes the call do nothing.
        m_preview->setVisible(open);
        refreshPreview();
    });
}

// Each show takes the values afresh, which picks up a description or settings file changed while
// the view was hidden. Text left unsaved in the editor is replaced by the saved description.
void GeneralSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reloadAbout();
}

// The one place that sets m_shownRoot and m_savedAbout. They are updated together with the editor,
// so follow() can tell which library the text belongs to and updateAIButtons() can tell whether it
// was edited.
void GeneralSettingsView::reloadAbout()
{
    m_shownRoot = m_store.hasLibrary() ? m_store.library()->rootPath() : QString();
    m_savedAbout = m_store.libraryDescription();
    // With no library to load from, the switch rests at on; the section is hidden by follow() in
    // that case.
    bool autoTag = true;
    if (m_store.hasLibrary())
        autoTag = LibrarySettings::load(m_store.library()->rootPath()).autoTag();
    {
        const QSignalBlocker blockEditor(m_about), blockSwitch(m_autoTag);
        m_about->setPlainText(m_savedAbout);
        m_autoTag->setChecked(autoTag);
    }
    // With its signals blocked the editor did not report the new text, so the buttons have to be
    // updated by hand, and only after m_savedAbout has its new value.
    updateAIButtons();
    refreshPreview();
}

void GeneralSettingsView::updateAIButtons()
{
    // Spaces and line breaks at the ends do not count as an edit: with "Beach trip" saved, typing
    // "Beach trip " leaves Save disabled, while "Beach trips" enables it.
    m_save->setEnabled(m_about->toPlainText().trimmed() != m_savedAbout);
    // Depends on the saved description and not on the editor, so typing alone never changes
    // whether Reset is available.
    m_reset->setEnabled(m_savedAbout != QString::fromUtf8(LibrarySettings::kDefaultDescription));
}

// Wraps the description in a temporary LibrarySettings holding just that key, so the opening comes
// from aiPrompt() without reading or writing the settings file. The properties digest is then
// joined to it by TaggingPrompt::assemble().
QString GeneralSettingsView::promptPreview() const
{
    // The saved description, not the editor's text, opens it.
    LibrarySettings settings(QJsonObject{
        {QString::fromUtf8(LibrarySettings::kLibraryDescriptionKey), m_store.libraryDescription()}});
    return TaggingPrompt::assemble(settings.aiPrompt(), m_store.aiPropertiesDigest());
}

void GeneralSettingsView::refreshPreview()
{
    // Skips assembling the prompt while it is folded; unfolding calls this again, so nothing stale
    // is shown. isHidden() is false for an unfolded preview on a tab that is not showing, which
    // therefore still stays up to date.
    if (m_preview->isHidden())
        return;
    m_preview->setPlainText(promptPreview());
}

} // namespace frondel
