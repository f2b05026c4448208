#pragma once
// ExportPanel: "Export to Folder…": asks for a folder (folders only, may
// create one, "Export") and, when some chosen clip has more than one audio
// channel, how to treat the sound ("Audio:" with four items, opened on
// "Both mics merged (mono)" while the library's exportMono preference is on,
// else on "Original tracks"); then starts LibraryStore::exportItems(). A
// cancelled panel does nothing; the store reports a refused or failed export.
//
// Use: ExportPanel::present(store, clipIDs, window) from any menu or button
// that exports clips (the grid's context menu, the inspector's actions).
// The panel runs through the Panels seam, so tests answer it without a
// window.
//
// GUI thread only; modal.
#include "Store/LibraryStore.h"
#include "Support/Panels.h"

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

namespace frondel::ExportPanel {

// The audio items in their order: "Original tracks", "Both mics merged
// (mono)", "Left mic only (mono)", "Right mic only (mono)".
QStringList audioItems();
// The export's sound for a picked position (outside 0…3: Original).
LibraryStore::ExportAudio audioAt(int position);
// The panel for these clips with the current preferences.
Panels::OpenPanel panel(const QList<LibraryEntry> &entries, bool exportMono);

// Shows the panel over `window` and, unless cancelled, exports the clips.
void present(LibraryStore &store, const QSet<QString> &clipIDs, QWidget *window = nullptr);

} // namespace frondel::ExportPanel
