#pragma once
// The General tab of the settings window: the open library's playback,
// audio-track and export preferences. The controls always show the store's
// copy of the preferences (so a change made elsewhere shows at once) and
// write through AppSettings::update(), which saves the library's
// settings.jsonc and announces the change.
//
// With no library open a note says where the settings live and the playback
// switch is disabled; the track picker and the export switch still work,
// in memory only, until the next library's own values replace them.
//
// With a library open, the "AI tagging" section: the import tagging switch
// (written to settings.jsonc only when the user flips it), the library
// description that opens the tagging prompt with Save and Reset to
// Default, and a preview of the whole prompt as a request would carry it.
// The description and the switch are read again whenever the tab comes on
// screen and whenever the open library changes; unsaved text is dropped.
//
// GUI thread only. `store` must outlive the view.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace frondel {

class LibraryStore;

class GeneralSettingsView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 760;

    explicit GeneralSettingsView(LibraryStore &store, QWidget *parent = nullptr);

    QCheckBox *playbackMonoSwitch() const { return m_playbackMono; }
    QComboBox *preferredTrackPicker() const { return m_preferredTrack; }
    QCheckBox *exportMonoSwitch() const { return m_exportMono; }
    bool isNoLibraryNoteShown() const;

    // The AI tagging section.
    QGroupBox *aiSection() const { return m_aiSection; }
    QCheckBox *autoTagSwitch() const { return m_autoTag; }
    QPlainTextEdit *aboutEditor() const { return m_about; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *resetButton() const { return m_reset; }
    QToolButton *previewDisclosure() const { return m_previewToggle; }
    QPlainTextEdit *previewText() const { return m_preview; }
    // Reads the description and the switch again from the open library.
    void reloadAbout();
    // The prompt a tagging request would carry now: the saved description,
    // the fixed instructions and the properties digest.
    QString promptPreview() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    void buildAISection(QWidget *parent);
    void updateAIButtons();
    void refreshPreview();

    LibraryStore &m_store;
    QWidget *m_noLibraryNote = nullptr;
    QCheckBox *m_playbackMono = nullptr;
    QComboBox *m_preferredTrack = nullptr;
    QCheckBox *m_exportMono = nullptr;

    QGroupBox *m_aiSection = nullptr;
    QCheckBox *m_autoTag = nullptr;
    QPlainTextEdit *m_about = nullptr;
    QString m_savedAbout;
    QPushButton *m_save = nullptr;
    QPushButton *m_reset = nullptr;
    QToolButton *m_previewToggle = nullptr;
    QPlainTextEdit *m_preview = nullptr;
    QString m_shownRoot; // the library folder the section was last read from
};

} // namespace frondel
