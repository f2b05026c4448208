#pragma once
// LibraryPaths: the one answer to "is this path the library's own?", asked
// by every step that deletes or rewrites a file in a library folder (the
// render index, the leftover sweep, removing a clip's files, dropping
// renders, editing a movie's audio tracks, trimming and splitting, and
// writing thumbnails, the settings, the guide and render descriptions).
//
// People move a folder of a library to another drive and link it back, so
// originals/, thumbnails/, renders/ and removed-images/ may each be a
// symbolic link. Reading and writing go through such links as through any
// folder. What may be deleted is decided against locations resolved once,
// when the value is made:
//   - the library's real folder (its root with every link resolved);
//   - each of its own folders resolved, with a standing (below) saying
//     whether the library may delete in it.
// Below an own folder no further link is followed: an entry reached
// through a linked subfolder, or a folder link that points back up, is
// never deleted. A link itself, as the last part of a path, is the
// library's entry and is removed as a link.
//
// An own folder resolved into the library folder itself or above it
// (renders -> ..), onto another own folder (renders -> originals), or into
// a folder beside or inside another library's library.db (two libraries
// sharing one originals/) is no place to delete anything. A linked folder
// outside the library's real folder may be shared in ways no file here
// shows (two libraries linking the same folder of a drive), so the sweeps
// that take unknown files for leftovers treat it with care: they read
// `standing()` for that.
//
// Writing a file whole goes through writeTarget() (LibraryFileWriter), so
// a link at a file's own name never carries the write anywhere: the new
// file takes the link's place.
//
// A value; resolving costs a few file-system calls, so make one per
// operation, not per file. Any thread. A library changed on disk after the
// value was made is judged as it was then (a file's link count excepted:
// mayRewriteInPlace() looks at it when asked).
#include <QString>
#include <array>
#include <optional>

namespace frondel {

class LibraryPaths
{
public:
    enum class Folder { Originals, Thumbnails, Renders, RemovedImages };

    enum class Standing {
        Missing,  // nothing there, or a link to nothing
        Inside,   // resolves into the library's real folder
        Linked,   // a link to a folder outside it, which no other library is seen to hold
        Shared,   // a link into another library's folder: read and written, never cleaned
        Unsound,  // resolves to the library folder, above it, onto another own folder, or to a file
    };

    // Resolves `rootPath` (the library folder as the caller names it) and
    // its own folders. A root that cannot be resolved owns nothing.
    explicit LibraryPaths(const QString &rootPath);

    // The library folder with links resolved; empty when it cannot be.
    const QString &realRoot() const { return m_realRoot; }
    Standing standing(Folder folder) const;
    // The own folder with links resolved; empty when Missing.
    QString realFolder(Folder folder) const;

    // The real location of the entry at `path` when the library may delete
    // it, else none. `path` names an entry of the library folder, as the
    // library's own paths spell it (Library::originalsPath() and the like)
    // or through the real root. Ours when every folder between the own
    // folder (or the root) and the entry is a real folder, and that own
    // folder stands Inside or Linked. An own folder itself, the root and
    // anything outside are never ours to delete.
    std::optional<QString> deletable(const QString &path) const;

    // The real location of the entry at `path` when the library may put a
    // file of its own there by renaming one over it (or into a free name):
    // as deletable(), but an own folder that stands Shared counts too, since
    // its files are read and written like any other. Renames within one
    // folder reached this way never leave that folder.
    std::optional<QString> replaceable(const QString &path) const;

    // Whether the file at `path` may be rewritten: its real location (every
    // link followed) lies inside the library's real folder or inside one of
    // its own folders that stands Inside, Linked or Shared. A missing file
    // is not.
    bool mayRewrite(const QString &path) const;

    // Whether the file at `path` may be changed in place, byte by byte: a
    // regular file standing at that very name (a link there is not
    // followed: the edit replaces the name instead), mayRewrite(), and its
    // data has no other name (one hard link). A file that backup or
    // de-duplication tools linked elsewhere shares its bytes with that
    // name; it is rewritten into a new file renamed over the library's name
    // instead, so the other name keeps the old bytes.
    bool mayRewriteInPlace(const QString &path) const;

    // Where a file the library writes whole at `path` (a thumbnail, the
    // settings, the guide, a render's description) goes: always the entry
    // itself (replaceable()), by a new file renamed over that name, which a
    // second name of the old file elsewhere never sees. A link standing at
    // the name is replaced as a link and never followed, wherever it leads
    // (another file of the library, a file outside, a device, nothing):
    // what it led to keeps its bytes, so a thumbnail only ever replaces a
    // thumbnail. None where replaceable() is none, or the entry is a
    // folder or anything else but a regular file or a link.
    struct WriteTarget
    {
        QString location;          // resolved
        bool replacesLink = false; // the entry is a link the new file replaces
    };
    std::optional<WriteTarget> writeTarget(const QString &path) const;

    // The folder name of an own folder ("originals", …).
    static const char *folderName(Folder folder);

private:
    static constexpr std::size_t kFolders = 4;
    struct Resolved
    {
        Standing standing = Standing::Missing;
        QString real;
    };

    // Where `path` lies relative to the root, as the library names it or
    // through its real root; none outside.
    std::optional<QString> relativeToRoot(const QString &path) const;
    // deletable() and replaceable(): the entry's real location when every
    // folder on its way is real and its own folder stands Inside, Linked or
    // (with `shared`) Shared.
    std::optional<QString> located(const QString &path, bool shared) const;

    QString m_root;     // as given, made absolute and cleaned
    QString m_realRoot; // resolved
    std::array<Resolved, kFolders> m_folders;
};

} // namespace frondel
