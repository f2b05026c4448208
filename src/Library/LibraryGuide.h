#pragma once
// Our section of CLAUDE.md, the notes file that AI coding agents read in a
// library folder: what the folder holds, how the library thinks, and how to
// work it through the command-line tool that ships with the application.
//
// The section runs from kBeginMarker to kEndMarker; everything outside it
// belongs to the user and is kept byte for byte. install() writes the
// section into a new file (followed by a stub for the user's notes) or
// refreshes it in place when the tool's or the library's location changed,
// and writes nothing when the text is already current, so reopening a
// library leaves the file's modification date alone.
//
// The user's file wins: a file whose markers were edited away, a file that
// cannot be read as UTF-8, one larger than kMaxFileSize, and a CLAUDE.md
// that is anything but a regular file (a link, wherever it leads; a FIFO, a
// device, a folder) are never read nor written. The file is read without
// blocking and without following a link at its name (files::OpenedFile),
// and written whole as the library's own (LibraryFileWriter).
//
// Threads: any; no shared state.
#include <QString>

namespace frondel {

class LibraryGuide
{
public:
    static constexpr const char *kFileName = "CLAUDE.md";
    // The largest CLAUDE.md read (the user's notes around the section): 4 MiB.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
    static constexpr const char16_t *kBeginMarker =
        u"<!-- frondel:guide:begin \u2014 this section is rewritten by Frondel; write your own notes outside it -->";
    static constexpr const char16_t *kEndMarker = u"<!-- frondel:guide:end -->";

    LibraryGuide() = delete;

    // Writes or refreshes the section of CLAUDE.md in `libraryFolder`, naming
    // the tool at `toolPath` (used as given) and the library by its resolved
    // path (Library::resolvedPath). True when the file was written; false
    // when nothing needed writing, the file was left alone, or the atomic
    // write failed. Callers may ignore the answer.
    static bool install(const QString &libraryFolder, const QString &toolPath);

    // The command-line tool shipped with this application:
    // "<executable dir>/frondel-cli".
    static QString bundledToolPath();

    // The section's text for a tool and a library path: the begin marker
    // through the end marker, with no final line feed.
    static QString section(const QString &toolPath, const QString &libraryPath);

    // `path` as one word a POSIX shell reads back unchanged: as it is when
    // every character is a letter or digit (any script) or one of
    // / . _ - + = : @ %, otherwise in single quotes with each ' spelt '\''.
    static QString shellQuoted(const QString &path);
};

} // namespace frondel
