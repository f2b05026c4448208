/*
 * Turns a set of clip ids into an export: present() resolves the clips, panel() describes the
 * folder dialog for them, and the answer goes to the store. The position picked in the dialog is
 * the only link between audioItems() and audioAt(), so the two must keep the same order.
 */
#include "Views/App/ExportPanel.h"

#include <QWidget>

namespace frondel::ExportPanel {

QStringList audioItems()
{
    return {QStringLiteral("Original tracks"), QStringLiteral("Both mics merged (mono)"),
            QStringLiteral("Left mic only (mono)"), QStringLiteral("Right mic only (mono)")};
}

// Position 2, for example, is "Left mic only (mono)" in audioItems() and gives Left here.
LibraryStore::ExportAudio audioAt(int position)
{
    switch (position) {
    case 1:
        return LibraryStore::ExportAudio::Mix;
    case 2:
        return LibraryStore::ExportAudio::Left;
    case 3:
        return LibraryStore::ExportAudio::Right;
    default:
        return LibraryStore::ExportAudio::Original;
    }
}

Panels::OpenPanel panel(const QList<LibraryEntry> &entries, bool exportMono)
{
    Panels::OpenPanel open;
    open.canChooseFiles = false;
    open.canChooseDirectories = true;
    open.allowsMultipleSelection = false;
    open.canCreateDirectories = true;
    open.prompt = QStringLiteral("Export");
    open.message = QStringLiteral("Choose a folder to copy the selected items into.");
    open.directory = Panels::startFolder(Panels::Place::ExportedClips);
    for (const LibraryEntry &entry : entries) {
        // An unknown channel count is taken as 0 and does not bring up the choice. One clip with 2
        // channels is enough, so the search stops there.
        if (entry.clip.audioChannels.value_or(0) > 1) {
            open.choice = Panels::OpenPanel::Choice{QStringLiteral("Audio:"), audioItems(), exportMono ? 1 : 0};
            break;
        }
    }
    return open;
}

void present(LibraryStore &store, const QSet<QString> &clipIDs, QWidget *window)
{
    const Panels::OpenPanel open = panel(store.resolveEntries(clipIDs), store.prefs().exportMono);
    const Panels::OpenResult result =
        Panels::shared().runOpenPanelWithChoice(open, window ? window->window() : nullptr);
    if (result.paths.isEmpty() || result.paths.constFirst().isEmpty())
        return;
    Panels::rememberFolder(Panels::Place::ExportedClips, result.paths.constFirst());
    // The picked position counts only if the panel offered the choice; otherwise the original
    // tracks are exported.
    store.exportItems(clipIDs, result.paths.constFirst(), open.choice ? audioAt(result.choice) : LibraryStore::ExportAudio::Original);
}

} // namespace frondel::ExportPanel
