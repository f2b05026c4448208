#pragma once
// Copying and moving clip files so that a failure leaves nothing half
// written: the bytes go to a hidden temporary file beside the destination,
// which is renamed into place only when complete (a rename within one file
// system is atomic, so the destination is either absent/old or whole).
// Within the library the bytes are synced to disk before the rename and the
// folder after it, so after a power cut a name in place never stands for a
// short file. A copy handed out of the library (an export) may leave the
// writing to the system, as cp and file managers do: the original stays in
// the library whatever happens to the copy.
// Moves rename when source and destination share a file system and fall
// back to that copy, then removing the source, when they do not (temporary
// folders often live on tmpfs).
//
// Stateless; any thread. Failures throw FileSystemError naming the file.
#include <QString>

namespace frondel::files {

enum class Durability {
    Synced,     // on disk before it takes its name (the library's own files)
    LeftToSystem // renamed when whole; the system writes it back when it will
};

// Copies the regular file `source` to `destination`, replacing a file
// already there. Keeps the source's permission bits and modification time.
// On failure the temporary file is removed and `destination` is untouched.
void copyFile(const QString &source, const QString &destination, Durability durability = Durability::Synced);

// Moves `source` to `destination`, replacing a file already there. On
// failure the source stays and the destination is untouched. Across file
// systems, a source that cannot be removed after the copy is left behind
// (the move itself succeeded).
void moveFile(const QString &source, const QString &destination);

// Renames `source` to `destination` only while no file holds that name,
// in one step where the file system can (so a file another program puts
// there meanwhile is never replaced). False, and nothing moved, when the
// name is taken; throws FileSystemError when the rename fails otherwise.
bool renameIfFree(const QString &source, const QString &destination);

// Makes the renames and removals in `folder` durable (fsync of the folder).
// Best effort: a file system without directory sync (some network mounts)
// only loses the guarantee after a power cut.
void syncFolder(const QString &folder);

// Removes a file; true when it is gone (also when it never existed).
bool removeFile(const QString &path);

// The hidden temporary name copyFile() writes beside `destination`.
// Exposed so callers and tests can recognise leftovers.
QString temporarySibling(const QString &destination);

} // namespace frondel::files
