#pragma once
// Moving a file or folder to the user's Trash: QFile::moveToTrash with Qt
// 6.4's trap closed. When the user's data folder ($XDG_DATA_HOME, by default
// ~/.local/share) does not exist, or its Trash cannot be made a folder, Qt
// reports success after writing files/ and info/ into the current
// directory. The data folder is made first, and a Trash that cannot be a
// folder refuses the move instead.
//
// Any thread (file-system calls only).
#include <QHash>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace frondel {

// True when the item at `path` is now in the Trash; `pathInTrash`, when
// given, receives where it went.
bool moveToTrash(const QString &path, QString *pathInTrash = nullptr);

// Moves many files to the Trash, one move() each: a whole library's
// originals. Qt looks up the mounts of the file and of the home folder
// again for every file it moves (two reads of the mount table each, most of
// the time of a move); this finds the user's Trash once, and moves a file on
// the Trash's own file system into it itself: its description written to
// info/ under a name no other item holds, then the file renamed into files/
// under the same name. Any other file, or a move that fails on the way,
// goes through moveToTrash(). One thread at a time.
class TrashMover
{
public:
    TrashMover();

    // As moveToTrash(path).
    bool move(const QString &path);

private:
    std::optional<QString> m_trash; // the user's Trash, with files/ and info/ in it
    dev_t m_device = 0;             // the file system it is on
    QHash<QString, int> m_lastSuffix; // per name, the last number a name of it was given
};

} // namespace frondel
