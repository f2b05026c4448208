#pragma once
// Moving a file or folder to the user's Trash: QFile::moveToTrash with Qt
// 6.4's trap closed. When the user's data folder ($XDG_DATA_HOME, by default
// ~/.local/share) does not exist, or its Trash cannot be made a folder, Qt
// reports success after writing files/ and info/ into the current
// directory. The data folder is made first, and a Trash that cannot be a
// folder refuses the move instead.
//
// Any thread (file-system calls only).
#include <QString>

namespace frondel {

// True when the item at `path` is now in the Trash; `pathInTrash`, when
// given, receives where it went.
bool moveToTrash(const QString &path, QString *pathInTrash = nullptr);

} // namespace frondel
