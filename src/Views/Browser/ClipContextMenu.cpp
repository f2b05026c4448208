/*
 * Turns the entries ClipMenu works out for a clicked clip into a QMenu and carries out the chosen
 * one. build() gathers the inputs and connects each plain entry to perform(), while the items of
 * the Open With submenu launch their application directly. Some entries act on the clicked clip
 * alone, others on the target ids stored in the entry when the menu was built. originalPath()
 * decides which file is opened, revealed or offered to other applications, so a refused path ends
 * there.
 */
#include "Views/Browser/ClipContextMenu.h"

#include <QDir>
#include <QFileInfo>

#include "Browser/BrowserState.h"
#include "Library/Library.h"
#include "Media/LibraryService.h"
#include "Store/AIDraftConfirmation.h"
#include "Store/MetadataClipboard.h"
#include "Support/AppEvents.h"
#include "Support/Desktop.h"
#include "Views/App/ExportPanel.h"
#include "Views/Common/StatusConfirmation.h"
#include "Views/Editor/MediaWindowController.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace frondel::ClipContextMenu {

using Action = ClipMenu::Action;

ClipMenu::Inputs inputs(const BrowserState &browser, const LibraryEntry &clicked)
{
    ClipMenu::Inputs in;
    in.clicked = clicked;
    in.selectedIDs = browser.selectedItemIDs();
    in.targetEntries = browser.entries(ClipMenu::targetIDs(clicked.clip.id, in.selectedIDs));
    in.hasLibrary = browser.store().library() != nullptr;
    in.canPasteMetadata = BrowserState::canPasteMetadata(MetadataClipboard::shared().payload(), browser.store());
    return in;
}

std::optional<QString> originalPath(const BrowserState &browser, const LibraryEntry &clip)
{
    const Library *library = browser.store().library();
    if (!library)
        return std::nullopt;
    try {
        return LibraryService(*library).originalPath(clip.clip.relativePath);
    } catch (const LibraryServiceError &) {
        // The stored path is outside input (the command-line tool writes the
        // same database): one that leaves originals/ names another file.
        return std::nullopt;
    }
}

std::optional<QString> revealPath(const BrowserState &browser, const LibraryEntry &clip)
{
    const std::optional<QString> original = originalPath(browser, clip);
    if (!original)
        return std::nullopt;
    // A path was found, so the library is not null here. Both sides are cleaned so that the prefix
    // test below compares paths of the same form.
    const QString root = QDir::cleanPath(browser.store().library()->rootPath());
    QString path = QDir::cleanPath(*original);
    // Walk up to the first folder that exists, never above the library.
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        // The first test ends the walk at the file system root, which is its own parent. The added
        // slashes make the second one match whole folder names: under root /a/lib, the parent
        // /a/lib passes and /a/lib2 does not. For a missing /a/lib/originals/x.mov the walk tries
        // /a/lib/originals, then /a/lib, and goes no higher.
        if (parent == path || !(parent + QLatin1Char('/')).startsWith(root + QLatin1Char('/')))
            return root;
        path = parent;
    }
    return path;
}

void perform(const ClipMenu::Entry &entry, BrowserState &browser, const LibraryEntry &clicked, QWidget *window)
{
    const QString &id = clicked.clip.id;
    switch (entry.action) {
    // Neither reaches here from build(), which handles both before it connects anything to
    // perform().
    case Action::Separator:
    case Action::OpenWith:
        break;
    case Action::MarkReady:
        browser.store().setStatus(ClipStatus::Ready, entry.targets);
        break;
    case Action::Reset:
        StatusConfirmation::confirmReset(browser.store(), entry.targets, window);
        break;
    case Action::Open:
        emit AppEvents::shared().openPageWindow(PageRequest{id, false});
        break;
    case Action::QuickLook:
        browser.click(id, {});
        browser.setPreviewItemID(id);
        MediaWindowController::quickView().open(browser.store(), browser);
        break;
    case Action::EditHighlights:
        browser.click(id, {});
        emit AppEvents::shared().openPageWindow(PageRequest{id, true});
        break;
    case Action::OpenInDefaultApp:
        // Without a library, or for a refused path, the entry does nothing.
        if (const std::optional<QString> path = originalPath(browser, clicked))
            Desktop::shared().open(*path);
        break;
    case Action::ShowInFileManager:
        if (const std::optional<QString> path = revealPath(browser, clicked))
            Desktop::shared().revealInFileManager(*path);
        break;
    case Action::Copy: {
        // The writer of copySelectionToPasteboard, for these ids.
        const QList<QUrl> files = browser.urls(entry.targets);
        // Setting an empty list would replace what the clipboard holds, so it is left alone.
        if (files.isEmpty())
            break;
        auto *data = new QMimeData;
        data->setUrls(files);
        // The clipboard takes ownership of the data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        break;
    }
    case Action::ExportToFolder:
        if (!entry.targets.isEmpty())
            ExportPanel::present(browser.store(), entry.targets, window);
        break;
    case Action::CopyMetadata:
        browser.copyMetadata(id);
        break;
    case Action::PasteMetadata:
        browser.pasteMetadata(entry.targets);
        break;
    case Action::TagWithAI:
        // At once, or after asking when a clip already holds something.
        AIDraftConfirmation::request(browser.store(), entry.targets, window);
        break;
    case Action::CancelAI:
        browser.store().cancelAIDraft(entry.targets);
        break;
    case Action::MoveToTrash:
        if (!entry.targets.isEmpty())
            browser.setPendingDeletion(BrowserState::PendingDeletion{entry.targets});
        break;
    }
}

void build(QMenu &menu, BrowserState &browser, const LibraryEntry &clicked, QWidget *window)
{
    // Deletes the actions the menu owns and their connections with them, so a reused menu cannot
    // fire entries of an earlier clip.
    menu.clear();
    // The actions fire after this function has returned, so the browser and window are held by
    // guarded pointers. A browser that is gone makes the action do nothing; a window that is gone
    // reaches perform() as null.
    QPointer<BrowserState> state(&browser);
    QPointer<QWidget> owner(window);
    for (const ClipMenu::Entry &entry : ClipMenu::entries(inputs(browser, clicked))) {
        if (entry.action == Action::Separator) {
            menu.addSeparator();
            continue;
        }
        if (entry.action == Action::OpenWith) {
            QMenu *submenu = menu.addMenu(entry.title);
            const std::optional<QString> path = originalPath(browser, clicked);
            if (!path) {
                submenu->setEnabled(false);
                continue;
            }
            const Desktop &desktop = Desktop::shared();
            for (const ClipMenu::OpenWithItem &item :
                 ClipMenu::openWithItems(desktop.defaultApplication(*path), desktop.applications(*path))) {
                // An item with no application id stands for a separator.
                if (item.applicationID.isEmpty()) {
                    submenu->addSeparator();
                    continue;
                }
                const QString appID = item.applicationID;
                // The lambda runs after this loop has ended, so it carries its own copies of the
                // file and application id.
                const QString file = *path;
                QObject::connect(submenu->addAction(item.title), &QAction::triggered, &menu,
                                 [file, appID]() { Desktop::shared().openWith(file, appID); });
            }
            // Said, rather than an empty submenu that opens on nothing.
            if (submenu->isEmpty())
                submenu->addAction(QStringLiteral("No Applications"))->setEnabled(false);
            continue;
        }
        QAction *action = menu.addAction(entry.title);
        action->setEnabled(entry.enabled);
        // Entry and clicked clip are copied, so the action keeps the targets it was built with
        // even if the selection changes before it fires.
        QObject::connect(action, &QAction::triggered, &menu, [entry, state, clicked, owner]() {
            if (state)
                perform(entry, *state, clicked, owner);
        });
    }
}

} // namespace frondel::ClipContextMenu
