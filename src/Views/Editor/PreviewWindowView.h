#pragma once
// PreviewWindowView: the content of the quick preview window. It shows the
// browser's preview clip (previewItem) playing, filling the window on
// black, with a transport overlay at the bottom (play button, filmstrip
// without trimming or playhead of its own, one bar per highlight, the
// panel's playhead) and "Open Clip" in the top-right corner; or "Nothing
// to Preview" while there is no preview clip or no library.
//
// What it shows follows the browser's previewItemID: a new id detaches the
// controller and gives it the new clip's highlights; the player view then
// loads the new file. The window's title follows the clip (its name, else
// its file name, else "Quick Look").
//
// A bar of a stored highlight drags it out as a movie file through
// HighlightDrag (a press starts its render); a highlight the store does
// not hold drags nothing.
//
// Keys of its window (only with no Ctrl, Alt or Meta held, and never while
// a text input has the focus): Space and Esc close the window; ← and →
// step the preview through the browser's list (clamped). Other keys reach
// the content.
//
// Owns its TrimController for its whole life; closing the window stops the
// player, detaches the controller and empties its rows. Borrows the store,
// which must outlive it; follows the browser weakly. GUI thread only.
#include "Models/HighlightEntry.h"
#include "Models/LibraryEntry.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QKeyEvent;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace frondel {

class BrowserPlaceholder;
class BrowserState;
class FilmstripTransport;
class LibraryStore;
class PreviewHighlightBar;
class PreviewPlayerView;
class TransportPanel;
class TrimController;
class WindowKeyHandler;

class PreviewWindowView final : public QWidget
{
    Q_OBJECT

public:
    PreviewWindowView(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);
    ~PreviewWindowView() override;

    TrimController &controller() const { return *m_trim; }
    // The window title for what is shown now.
    QString title() const;
    // The clip shown (none with the placeholder).
    const std::optional<LibraryEntry> &shown() const { return m_entry; }
    bool showsPlayer() const;
    BrowserPlaceholder *placeholder() const { return m_placeholder; }
    PreviewPlayerView *player() const { return m_player; }
    QToolButton *playButton() const { return m_play; }
    QPushButton *openClipButton() const { return m_openClip; }
    FilmstripTransport *transport() const { return m_transport; }
    QList<PreviewHighlightBar *> highlightBars() const;
    TransportPanel *transportPanel() const { return m_panel; }

    static bool isWindowKey(const QKeyEvent &event);
    // The key table; true when the press was taken.
    bool handleKey(const QKeyEvent &event);
    // "Open Clip": closes the window, then asks for the clip's page.
    void openClip();
    // The shown clip's stored highlight of that id, with its clip.
    std::optional<HighlightEntry> storedHighlight(const QString &highlightID) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void loadPlayer();
    void rebuildBars();
    void layoutOverlay();
    void stopPlayback();
    void closeWindow();

    LibraryStore &m_store;
    QPointer<BrowserState> m_browser;
    TrimController *m_trim = nullptr; // child
    QStackedLayout *m_stack = nullptr;
    BrowserPlaceholder *m_placeholder = nullptr;
    QWidget *m_area = nullptr;
    PreviewPlayerView *m_player = nullptr;
    TransportPanel *m_panel = nullptr;
    QToolButton *m_play = nullptr;
    FilmstripTransport *m_transport = nullptr;
    QVBoxLayout *m_barRows = nullptr;
    QPushButton *m_openClip = nullptr;
    WindowKeyHandler *m_keys = nullptr;
    std::optional<LibraryEntry> m_entry;
    bool m_appeared = false;
};

} // namespace frondel
