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
// GUI thread only. `store` must outlive the view.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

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

private:
    void follow();

    LibraryStore &m_store;
    QWidget *m_noLibraryNote = nullptr;
    QCheckBox *m_playbackMono = nullptr;
    QComboBox *m_preferredTrack = nullptr;
    QCheckBox *m_exportMono = nullptr;
};

} // namespace frondel
