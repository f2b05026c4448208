#pragma once
// LeftoverFiles: what an import killed midway (a crash, kill -9, a power
// cut) leaves in a library folder, found and removed when the library is
// next opened.
//
// An import writes its copy under a hidden temporary name, renames it to
// originals/<YYYY>/<MM>/<clip id>.<ext>, writes thumbnails/<clip id>.jpg and
// only then inserts the row. Killed between those steps it leaves a
// temporary, or a whole copy and a thumbnail that no row names: invisible
// to the app, and never removed by anything else. The user's source file
// was never moved, so removing them loses nothing.
//
// Only files of ours are touched: temporaries named as FileTransfer names
// them, and copies and thumbnails whose base name is a clip id (the
// upper-case UUID form) that no row of the library names. Anything else in
// the folder (a user's own file, a lower-case name) stays. Only what
// LibraryPaths lets the library delete (or, putting a copy back, replace)
// goes: nothing below a further link, nothing in a folder another library
// holds; and in an originals/ linked outside the library folder, which
// another library may link too, only partial copies (likewise no thumbnail
// in a linked thumbnails/). Files changed
// less than kMinimumAge before `openedAt` stay too, so an import running
// meanwhile (the command-line tool, or this app right after the open)
// is never cut short; age is the inode's change time, which a copy's
// preserved modification time does not hide.
//
// It also removes what other work of a process that ended leaves:
//   - an edit's temporaries (".<name>.edit-<UUID>") no live journal names
//     (EditJournal::recover at the open handles those a journal names);
//   - the hidden ".<name>.previous-<UUID>" copy an earlier version kept of
//     a file a trim or split replaced: put back in place when the clip's
//     row still describes it (size and hash) and the file in place does
//     not, removed when the file it stood for is there;
//   - what an atomic write leaves when killed: "<name>.XXXXXX" beside a
//     thumbnail (thumbnails/<clip id>.jpg), the library's settings.jsonc
//     and CLAUDE.md, a render's render.json (LibraryFileWriter), and the
//     user defaults' file (Qt's QSaveFile, only where the folder cannot
//     hold an unnamed file until it is whole); a
//     suffix that reads as a word ("settings.jsonc.backup") is a person's
//     copy and stays;
//   - "Frondel-trim-<UUID>" and "Frondel-audio-<UUID>" folders and
//     "frondel-ai-<UUID>.mp4" copies of this user in the system's
//     temporary folder (never through a link);
// and draws the thumbnail of every clip that has none (a split killed
// before drawing it, or one recovery removed as stale).
//
// Stateless; blocks on the disk and one database read, so it belongs on a
// worker thread. Never throws for a single file: one that will not go stays
// and is counted in `kept`. The read is a background read, which a close
// stops; the work on files that follows is the library's work
// (Library::beginWork()), which a close waits for, and it stops between
// two files once the library is closing (Library::isClosing()). A sweep
// the close stopped (or that found the library closing) removes nothing
// more; the next open sweeps again.
#include "Library/Library.h"

#include <QDateTime>
#include <chrono>

namespace frondel {

class LeftoverFiles
{
public:
    LeftoverFiles() = delete;

    static constexpr std::chrono::minutes kMinimumAge{10};

    struct Report
    {
        int temporaries = 0; // partial copies and unfinished atomic writes in the library removed
        int copies = 0;      // whole copies without a row removed
        int thumbnails = 0;  // thumbnails without a row removed
        int kept = 0;        // leftovers that could not be removed
        int restored = 0;    // hidden copies of a replaced file put back in place (its row still describes it)
        int thumbnailsDrawn = 0; // missing thumbnails of rows drawn anew
        int workFiles = 0;   // work folders and copies of ended jobs in the system's temporary folder, and
                             // unfinished writes of the user defaults, removed

        friend bool operator==(const Report &, const Report &) = default;
    };

    // Removes the leftovers of `library` older than kMinimumAge at
    // `openedAt`. Throws DatabaseError when the rows cannot be read; then
    // nothing was removed.
    static Report sweep(const Library &library, const QDateTime &openedAt);
};

} // namespace frondel
