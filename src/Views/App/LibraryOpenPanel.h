#pragma once
// Picking a library folder to open. Every folder the user newly picks or
// drops in order to open it passes through open(): the "Open Library…"
// command, the welcome screen's "Open Existing…" button and a folder dropped
// on the welcome screen. (Recent libraries go to the store's openRecent()
// directly.)
//
// The store's open() creates the library structure in whatever folder it is
// given, so a folder reaches it from here only when it already holds
// library.db: any other folder is refused instead of being turned into a
// library.
//
// Every refusal and open failure is published through the store's
// presentedError, which the windows show as one alert.
//
// GUI thread only. The panel runs through the Panels seam.
#include <QString>

class QWidget;

namespace frondel {

class LibraryStore;

namespace LibraryOpenPanel {

// What a picked path is.
enum class FolderKind {
    Library,    // library.db exists directly inside it
    Empty,      // a folder whose listing, hidden items skipped, is empty (or cannot be listed)
    NotLibrary, // a folder with other contents, a file, or nothing at all
};

// Decides what `path` is. library.db decides first: a folder holding it is a
// library whatever else it contains.
FolderKind classify(const QString &path);

// Shows the folder panel over `window` and hands the chosen folder to
// open(); a cancelled panel does nothing.
void present(LibraryStore &store, QWidget *window);

// Opens `path` when it holds a library ("Couldn't Open Library" with the
// failure's description when that fails); anything else is refused with
// "That folder isn't a library". `path` may be any path: a file, or one that
// does not exist.
void open(const QString &path, LibraryStore &store, QWidget *window);

} // namespace LibraryOpenPanel

} // namespace frondel
