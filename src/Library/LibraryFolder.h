#pragma once
// What a folder is to the library code: the one test the store, the open
// panel and the New Library sheet share.
//
// A folder is a library when it holds an item named library.db (the file
// alone decides, whatever else is there). It is empty when it lists no
// entries but hidden ones (a file manager's folder settings do not count);
// a folder that cannot be listed counts as empty.
#include <QString>

namespace frondel::LibraryFolder {

enum class Kind {
    Missing,  // nothing at the path
    Library,  // holds library.db
    Empty,    // a folder without visible entries
    Occupied, // a folder with visible entries, but no library.db
    NotFolder // a file or something else
};

Kind kind(const QString &path);

bool holdsLibrary(const QString &folder);
bool isEmpty(const QString &folder);

} // namespace frondel::LibraryFolder
