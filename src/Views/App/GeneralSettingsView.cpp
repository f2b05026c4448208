#include "Views/App/GeneralSettingsView.h"

#include "Store/LibraryStore.h"
#include "Support/AppSettings.h"
#include "Views/Common/TextStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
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
    m_preferredTrack->addItems({QStringLiteral("Stereo"), QStringLiteral("Spatial"), QStringLiteral("Mono")});
    trackLabel->setBuddy(m_preferredTrack);
    trackRow->addWidget(trackLabel);
    trackRow->addStretch(1);
    trackRow->addWidget(m_preferredTrack);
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
    column->addStretch(1);

    connect(m_playbackMono, &QCheckBox::toggled, this,
            [](bool on) { AppSettings::update([on](LibraryPrefs &prefs) { prefs.playbackMono = on; }); });
    connect(m_exportMono, &QCheckBox::toggled, this,
            [](bool on) { AppSettings::update([on](LibraryPrefs &prefs) { prefs.exportMono = on; }); });
    // Only the user's choice in the picker rewrites the originals (follow()
    // sets the picker with its signals blocked): another library opening
    // while the tab is shown changes the preference too, and its files are
    // not to be edited unasked.
    connect(m_preferredTrack, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || index >= int(std::size(kTracks)))
            return;
        const PreferredAudioTrack track = kTracks[index];
        const bool changed = m_store.prefs().preferredAudioTrack != track;
        AppSettings::update([track](LibraryPrefs &prefs) { prefs.preferredAudioTrack = track; });
        if (changed)
            m_store.applyPreferredAudioTrack();
    });

    connect(&m_store, &LibraryStore::prefsChanged, this, &GeneralSettingsView::follow);
    connect(&m_store, &LibraryStore::libraryChanged, this, &GeneralSettingsView::follow);
    follow();
}

bool GeneralSettingsView::isNoLibraryNoteShown() const { return !m_noLibraryNote->isHidden(); }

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
            if (kTracks[i] == prefs.preferredAudioTrack)
                m_preferredTrack->setCurrentIndex(i);
        }
    }
    m_noLibraryNote->setVisible(!libraryOpen);
    m_playbackMono->setEnabled(libraryOpen);
}

} // namespace frondel
