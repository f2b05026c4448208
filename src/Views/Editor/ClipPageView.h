#pragma once
// ClipPageView: the clip page of a page window. It plays the clip's
// original full size with a dark control panel over its bottom edge (the
// play button, the filmstrip, the highlight rows), and offers edit mode:
// name, description and properties through the browser's edit session (in
// the inspector beside the page), highlights and a trim range here. Save
// writes it all back through the store, cutting the file first when a trim
// range is set (after the trim sheet); Cancel drops it. In edit mode the
// clip can be split at the playhead (after the split sheet).
//
// The page owns its TrimController; the edit session holds it weakly. The
// page's toolbar items live in toolbarContent(), which the window places in
// its toolbar. Keys of its window: S toggles skimming, Space plays and
// pauses, both only with no Ctrl, Alt or Meta held and no text being typed.
//
// Borrows the store and the browser state, which must outlive it. GUI
// thread only.
#include "Models/LibraryEntry.h"
#include "Store/LibraryStore.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace frondel {

class BrowserState;
class ClipHighlightRows;
class FilmstripTransport;
class PreviewPlayerView;
class SplitSheet;
class TrimController;
class TrimSheet;
class TransportPanel;
class WindowKeyHandler;

class ClipPageView final : public QWidget
{
    Q_OBJECT

public:
    ClipPageView(LibraryStore &store, BrowserState &browser, const LibraryStore::Page &page,
                 const LibraryEntry &entry, QWidget *parent = nullptr);
    ~ClipPageView() override;

    const QString &clipID() const { return m_page.id; }
    // The browser published a new page or entry for this clip.
    void update(const LibraryStore::Page &page, const LibraryEntry &entry);

    TrimController &controller() const { return *m_trim; }
    bool isEditing() const { return m_page.edit; }
    // The items of the window toolbar (Edit; Cancel and Save; or the
    // cutting progress).
    QWidget *toolbarContent() const { return m_toolbar; }
    QToolButton *playButton() const { return m_play; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *progressLabel() const { return m_progressText; }
    ClipHighlightRows *highlightRows() const { return m_rows; }
    FilmstripTransport *transport() const { return m_transport; }
    PreviewPlayerView *player() const { return m_player; }
    TransportPanel *controlPanel() const { return m_panel; }
    // The open sheet, if any.
    TrimSheet *trimSheet() const;
    SplitSheet *splitSheet() const;

    // The page's operations.
    bool canSplit() const;
    void save();
    void saveEdits(bool trimming, bool retag);
    void split(bool retag);
    void cancel();
    void showSplitSheet();
    // The key function: true when the press was taken.
    bool handleKey(const QKeyEvent &event);
    static bool isPageKey(const QKeyEvent &event);

    // The highlights as the store saves them.
    static QList<LibraryStore::HighlightSpec> specs(const TrimController &controller);
    // The stored highlight of this id, with its clip, while viewing: what a
    // row drags out. Nothing while editing or for a highlight not saved.
    std::optional<HighlightEntry> storedHighlight(const QString &highlightID) const;
    // The clip's display name: its name, else its file name.
    static QString displayName(const MediaItem &clip);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The panel along the bottom, as high as its content, the highlight rows
    // shortened when the page is too short for all of it.
    void layoutPanel();
    void refreshToolbar();
    void onEditFlagChanged(bool wasEditing);
    void loadPlayer();
    // Saves the rows, leaves edit mode and cuts the clip at `at` seconds.
    void splitAt(double at, bool retag);

    LibraryStore &m_store;
    BrowserState &m_browser;
    LibraryStore::Page m_page;
    LibraryEntry m_entry;
    TrimController *m_trim = nullptr; // child
    PreviewPlayerView *m_player = nullptr;
    TransportPanel *m_panel = nullptr;
    QToolButton *m_play = nullptr;
    FilmstripTransport *m_transport = nullptr;
    ClipHighlightRows *m_rows = nullptr;
    QPointer<QWidget> m_toolbar; // owned; lives in the window's toolbar
    QPushButton *m_edit = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    WindowKeyHandler *m_keys = nullptr;
    QPointer<TrimSheet> m_trimSheet;
    QPointer<SplitSheet> m_splitSheet;
};

} // namespace frondel
