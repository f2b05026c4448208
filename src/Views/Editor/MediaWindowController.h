#pragma once
// MediaWindowController: the one quick preview window of the process
// (quickView()). The window belongs to one browser at a time and shows
// that browser's preview clip (PreviewWindowView).
//
// open() brings the window forward when it already shows the same
// browser; otherwise it closes the window there is and opens a new one,
// 760 × 600 (at least 480 × 360), centred. Closing the window destroys its
// content (player stopped, controller detached, rows emptied); the next
// open builds it anew. The window closes when its browser goes away or the
// library closes.
//
// The grid's Space key (togglePreview) and the table's (previewSelection)
// open it here after choosing the clip.
//
// GUI thread only. The store passed to open() must outlive the window.
#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

namespace frondel {

class BrowserState;
class LibraryStore;
class PreviewWindowView;

class MediaWindowController final : public QObject
{
    Q_OBJECT

public:
    static constexpr QSize kSize{760, 600};
    static constexpr QSize kMinimumSize{480, 360};

    static MediaWindowController &quickView();

    void open(LibraryStore &store, BrowserState &browser);
    void close();
    // The window, none while closed.
    QWidget *window() const { return m_window; }
    PreviewWindowView *content() const;
    BrowserState *browser() const;
    bool isVisible() const;

    // The grid's Space: closes the window while it is visible (whichever
    // browser opened it); otherwise previews the lead clip, else a selected
    // one, else the first listed, selecting it alone. Nothing on an empty
    // list.
    void togglePreview(LibraryStore &store, BrowserState &browser);
    // The table's Space: previews the lead clip, else a selected one.
    // False (the key passes on) when nothing is selected.
    bool previewSelection(LibraryStore &store, BrowserState &browser);

private:
    using QObject::QObject;
    void windowWillClose();

    QPointer<QWidget> m_window;
    QPointer<PreviewWindowView> m_content;
    QPointer<BrowserState> m_browser;
};

} // namespace frondel
