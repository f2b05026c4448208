/*
 * Keeps at most one quick preview window and remembers which browser it serves. The two key entry
 * points choose a clip, write its id into the browser state and then call open(), which raises the
 * window or builds a new one around a PreviewWindowView. Closing comes back through the window's
 * close event to windowWillClose(), which forgets the window and its content before Qt deletes
 * them.
 */
#include "Views/Editor/MediaWindowController.h"

#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Views/Common/CloseWindowShortcut.h"
#include "Views/Editor/PreviewWindowView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace frondel {

namespace {

// The top-level window: reports its closing before it goes.
class PreviewWindow final : public QWidget
{
public:
    explicit PreviewWindow(std::function<void()> onClose) : m_onClose(std::move(onClose))
    {
        // Without this attribute close() would only hide the window. With it Qt deletes the window
        // after the close event, and the content, its child, goes too.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowFlag(Qt::Window);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The callback is moved out before it is called, so a second close event finds it empty
        // and reports nothing.
        if (m_onClose)
            std::exchange(m_onClose, nullptr)();
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

MediaWindowController &MediaWindowController::quickView()
{
    static MediaWindowController *controller = new MediaWindowController; // lives until exit
    return *controller;
}

PreviewWindowView *MediaWindowController::content() const { return m_content.data(); }

BrowserState *MediaWindowController::browser() const { return m_browser.data(); }

bool MediaWindowController::isVisible() const { return m_window && m_window->isVisible(); }

void MediaWindowController::open(LibraryStore &store, BrowserState &browser)
{
    // The content follows the browser's preview clip by signal, so for the same browser raising
    // the window is enough.
    if (m_window && m_browser == &browser) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    close();
    m_browser = &browser;

    auto *window = new PreviewWindow([this] { windowWillClose(); });
    window->setWindowTitle(QStringLiteral("Quick Look"));
    CloseWindowShortcut::install(*window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *content = new PreviewWindowView(store, browser, window);
    layout->addWidget(content);
    // A browser window that closes takes its preview with it.
    connect(&browser, &QObject::destroyed, window, &QWidget::close);
    window->setMinimumSize(kMinimumSize);
    window->resize(kSize);
    // The available area leaves out taskbars and docks. With 1920 × 1040 available at the origin,
    // the 760 × 600 frame gets its top left at (580, 220).
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), kSize);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    m_window = window;
    m_content = content;
    window->show();
    window->raise();
    window->activateWindow();
}

void MediaWindowController::close()
{
    if (m_window)
        m_window->close();
    // A normal close has already cleared both through windowWillClose(); clearing them again does
    // no harm.
    m_window = nullptr;
    m_content = nullptr;
}

void MediaWindowController::windowWillClose()
{
    // The content goes with the window (deleted once the close is done); a
    // later open builds a new one.
    m_window = nullptr;
    m_content = nullptr;
}

void MediaWindowController::togglePreview(LibraryStore &store, BrowserState &browser)
{
    if (isVisible()) {
        close();
        return;
    }
    std::optional<QString> id = browser.leadSelectionID();
    if (!id && !browser.selectedItemIDs().isEmpty())
        id = *browser.selectedItemIDs().cbegin();
    if (!id && !browser.items().isEmpty())
        id = browser.items().first().clip.id;
    if (!id)
        return;
    const QString clip = *id;
    // The selection and the preview id are set before open(), because new content reads the
    // preview clip while it is being constructed.
    browser.click(clip, {});
    browser.setPreviewItemID(clip);
    open(store, browser);
}

bool MediaWindowController::previewSelection(LibraryStore &store, BrowserState &browser)
{
    // Unlike togglePreview(), this leaves the selection alone and does not close a visible window.
    std::optional<QString> id = browser.leadSelectionID();
    if (!id && !browser.selectedItemIDs().isEmpty())
        id = *browser.selectedItemIDs().cbegin();
    if (!id)
        return false;
    browser.setPreviewItemID(*id);
    open(store, browser);
    return true;
}

} // namespace frondel
