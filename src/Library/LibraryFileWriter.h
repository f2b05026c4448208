#pragma once
// LibraryFileWriter: writes a file the library keeps in its folder (a clip's
// thumbnail, settings.jsonc, the guide, a render's render.json) whole or not
// at all, as the library's own entry.
//
// The bytes go to "<name>.XXXXXX" beside the file (six letters, a lower-case
// one followed by an upper-case one first, so the name never reads as a word
// and the leftover sweep takes it for ours), are synced, and the temporary
// is renamed over the name: a reader sees the old file or the new one, and a
// second name the old file has elsewhere (a hard link) keeps the old bytes.
// A replaced file keeps its permission bits; one that is not writable is
// left alone, as Qt's QSaveFile does.
//
// Where the new file goes is LibraryPaths::writeTarget()'s answer: the name
// itself, never through a link standing there (the new file takes the
// link's place; whatever it led to, in the library or out of it, keeps its
// bytes, and a log line says so), never below a further link, never outside
// the library.
//
// Stateless; any thread. Failures throw FileSystemError; the old file (and
// anything a link leads to) is then unchanged and no temporary stays.
#include <QByteArray>
#include <QString>

namespace frondel {

class LibraryPaths;

class LibraryFileWriter
{
public:
    LibraryFileWriter() = delete;

    // Writes `bytes` as the file at `path`, a name in the library `library`
    // resolved (as its own paths spell it, Library::thumbnailPath() and the
    // like). Throws FileSystemError: Write when the library may not put a
    // file there (or the name is a folder), Open when the file or its
    // temporary cannot be opened, Write or Move when the bytes cannot be
    // written, synced or renamed into place.
    static void write(const LibraryPaths &library, const QString &path, const QByteArray &bytes);

    // A fresh name of the kind write() puts the bytes under beside `path`
    // ("<path>.XXXXXX"). Exposed so the leftover sweep's rule can be
    // checked against it.
    static QString temporaryName(const QString &path);
};

} // namespace frondel
