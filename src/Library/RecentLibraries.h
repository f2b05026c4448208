#pragma once
// The library folders the user opened, newest first, kept in the user
// defaults under "Frondel.recentLibraries" (at most kCapacity paths, no two
// equal). Nothing is held in memory: every call reads the stored list.
//
// A path is the folder path as the caller gave it, without a trailing slash:
// neither resolved nor standardized, so one folder reached through two paths
// (a symbolic link) counts as two entries.
//
// A list that was never stored is seeded from "Frondel.libraryPath" (the
// last opened library, written by the store) by all() and noteOpened(). An
// empty stored list is a value: it is never seeded again.
//
// Threads: GUI thread. Nothing here fails; a stored value that is not a list
// of texts reads as empty and is replaced by the next write.
#include <QStringList>

namespace frondel {

class RecentLibraries
{
public:
    static constexpr int kCapacity = 10;

    RecentLibraries() = delete;

    // The recent folders, newest first.
    static QStringList all();
    // Puts `folderPath` at the front, dropping an equal entry further down
    // and anything past kCapacity.
    static void noteOpened(const QString &folderPath);
    // Removes every entry equal to `folderPath`. The list is stored again
    // even when nothing was removed.
    static void remove(const QString &folderPath);
};

} // namespace frondel
