#pragma once
// EditJournal: the intent record that makes an edit of a clip's stored file
// (trim, split) survive a kill at any moment, and lets an export to a folder
// outside the library leave nothing behind.
//
// An edit never touches the stored file before its rows are committed:
//   1. the journal `.frondel-edit-<E>` is written in the library folder and
//      synced, naming every temporary the edit will write and where each
//      goes: `<folder>/.<name>.edit-<E>` beside `<folder>/<name>`;
//   2. the new files are written under those names and synced;
//   3. a second line is appended and synced: the row as the commit will
//      write it (path, hash, size), so the commit can be recognised;
//   4. the rows are committed in one transaction;
//   5. the temporaries are renamed into place (one atomic step each), a
//      replaced file of another extension is removed, thumbnails drawn;
//   6. the journal is removed.
// Killed before 4, the rows and the stored file are as they were; the
// journal names the temporaries to remove. Killed after 4, the rows describe
// the new files; the journal names the renames that finish the edit.
// recover(), at the next open, tells the two apart by the database (the new
// clip's row of a split, the row's recorded path, hash and size of a trim)
// and rolls back or forward. A stored file is thus always whole and always
// the one its row describes, except for the moment between a commit and
// the renames, which the next open finishes.
//
// The journal is line-appended JSON; a torn last line is ignored (the
// commit never starts before that line is synced). The process doing the
// edit holds an flock on the journal, so recovery leaves a live edit of
// another process (the command-line tool, a second window) alone.
//
// The journal lies in the shared library folder, which is synced, shared
// and downloaded: recovery treats it as outside input. A journal is
// finished or undone only when it names nothing but the edit's own files:
//   - its temporaries, named by its id beside their targets;
//   - targets in one folder of originals/, reached through real folders
//     only (LibraryPaths), and for a finished edit exactly the paths the
//     committed rows give, each file there holding the bytes its row
//     describes (size and content hash);
//   - a removed file that differs from the edited clip's target by its
//     extension alone and that no row names;
//   - thumbnails of the edited clips only.
// Every rename and removal goes through LibraryPaths. Any other journal is
// set aside: counted as refused and left in place, untouched, for a person
// to look at (or for a later open, when a linked originals/ that was not
// mounted is back). An audio-track journal names one clip and no file: the
// edit changes a few bytes of the clip's file in place, then its row, and
// the next open describes that file anew in the row whatever a kill left.
// An export's journal names a folder outside the library;
// there only files named by the journal's own id are removed. One journal
// may cover a whole export of many clips: it is synced once, before the
// first temporary, and each copy's temporary carries its id.
//
// Recovery opens each journal without blocking and never through a link at
// its name (a FIFO, a device, a link or a folder there is set aside), and
// reads at most kMaxJournalSize of it: a larger file is set aside unread.
// A committed edit whose target has become anything but a file or a link is
// set aside too, its files left as they are; nothing an edit holds open is
// opened in a way that can block.
//
// Ownership: a journal object owns its file and lock until finished or
// destroyed. Not thread-safe; used by the one thread doing the edit.
#include "Library/Library.h"
#include "Library/LibraryPaths.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace frondel {

class EditJournal
{
public:
    struct Placement
    {
        QString temporary; // relative to originals/
        QString target;    // relative to originals/
    };
    struct Plan
    {
        QString kind;                  // "trim", "split", "export" or "audio"
        QString clipId;                // the edited clip
        QString secondId;              // a split's new clip: its row marks the commit
        QList<Placement> placements;   // files renamed into place after the commit
        QString replaced;              // relative path removed after the commit (a file of another extension)
        QStringList thumbnails;        // clip ids whose thumbnails the edit draws anew
        QString exportFolder;          // an export: the folder it copies into
        QStringList exportNames;       // an export: names it writes there (optional: whatever carries the id goes)
    };
    struct Outcome
    {
        QString relativePath;
        QString fileHash;
        qint64 fileSize = 0;
    };

    // Writes and syncs the plan in a new journal and locks it. Throws
    // LibraryServiceError (OutsideLibrary) before writing anything when the
    // plan names a file the library may not replace (a target below a
    // further link, in a folder that is not the library's), so that every
    // journal begun is one the next open can finish; FileSystemError when
    // writing fails.
    static EditJournal begin(const Library &library, Plan plan);

    EditJournal(EditJournal &&other) noexcept;
    EditJournal &operator=(EditJournal &&) = delete;
    EditJournal(const EditJournal &) = delete;
    // Not finished: before committed(), the temporaries and the journal
    // are removed (the edit never happened); after it, the journal stays
    // for the next open to finish.
    ~EditJournal();

    const QString &id() const { return m_id; }
    const Plan &plan() const { return m_plan; }
    // originals/<dir>/.<name>.edit-<id> for `target` (relative to originals/).
    QString temporaryFor(const QString &target) const;
    // <export folder>/.<name>.edit-<id>: where an export writes the copy
    // named `name` before renaming it to that name. A copy into it may
    // leave FileTransfer's temporary of this name, which carries the id too.
    QString exportTemporaryFor(const QString &name) const;

    // Appends and syncs what the commit will write. Throws FileSystemError.
    void prepared(const Outcome &outcome);
    // The rows are committed.
    void committed() { m_committed = true; }
    // Renames the temporaries into place, syncs their folders and removes
    // the replaced file, each through LibraryPaths (a replaced file in a
    // folder shared with another library stays). Throws FileSystemError;
    // the journal then stays.
    void complete();
    // Removes the journal and releases it.
    void finish();

    struct Recovery
    {
        int rolledBack = 0;
        int rolledForward = 0; // an audio-track edit's row described anew counts here
        int live = 0;      // locked by a running edit, left alone
        int refused = 0;   // unreadable, or naming files that are not the edit's own: set aside, left in place
        QStringList thumbnails; // clips whose thumbnails were removed to be drawn anew

        friend bool operator==(const Recovery &, const Recovery &) = default;
    };
    // Finishes or rolls back every journal left in the library folder.
    // Blocks on a few renames and one read per journal; fast enough for
    // the open. Never throws for one journal; throws DatabaseError when
    // the rows cannot be read (then nothing was changed).
    static Recovery recover(const Library &library);

    // Whether `fileName` is a journal or an edit's temporary (for the
    // leftover sweep).
    static bool isJournalName(const QString &fileName);
    static bool isTemporaryName(const QString &fileName);

    static constexpr const char *kJournalPrefix = ".frondel-edit-";
    // The most of a journal recovery reads: 1 MiB. An edit's two lines
    // (plan and outcome) name a few paths; begin() and prepared() refuse a
    // line longer than half of it.
    static constexpr qint64 kMaxJournalSize = 1024 * 1024;

    // Writes a file's bytes to disk (fsync), as an edit does with each new
    // file before its rows commit. Throws FileSystemError.
    static void syncToDisk(const QString &path);

    // Called with a step's name ("exported", "prepared", "committed",
    // "placed", "finished") as an edit passes it, so a test can stop the
    // process at that exact point. None by default; set before any edit.
    using StepHook = void (*)(const char *step);
    static void setStepHook(StepHook hook);
    static void passed(const char *step);

private:
    EditJournal(Library library, Plan plan, QString id, int fd);
    void complete(const LibraryPaths &paths);
    void rollBack();
    // Releases the journal without removing it (set aside, or left for the
    // next open).
    void release();

    Library m_library;
    Plan m_plan;
    QString m_id;
    int m_fd = -1;
    bool m_committed = false;
    bool m_finished = false;
};

} // namespace frondel
