#pragma once
// src/Media: everything that reads or writes a clip's video file.
// LibraryService: the clip record and clip file operations that the trim
// and split and several store commands share. It shows nothing and
// refreshes no view; the store publishes changes after calling it.
//
// Stored paths are outside input: the command-line tool writes the same
// database, so a `relativePath` is accepted only when it stays inside
// originals/ once normalised, and a highlight id only when it is a UUID;
// anything else is refused before any file is read, replaced or deleted.
//
// Ownership and threads: a value built per command around a copy of the
// open Library. Instance operations block on the database (reads through
// the pool's readers, writes in its write transactions) and may run on the
// GUI thread or a worker; the static operations touch only the file system
// and may run on any thread.
#include "Library/Library.h"
#include "Models/ClipDefaults.h"
#include "Models/FieldOption.h"
#include "Models/Highlight.h"
#include "Models/HighlightEntry.h"
#include "Models/MediaItem.h"
#include "Support/Error.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace frondel {

// This component's error; its description is the message alerts show.
class LibraryServiceError : public Error
{
public:
    enum class Kind {
        NoSuchClip,     // "No clip with id <id>."
        FileMissing,    // "The clip's file is missing: <path>"
        OutsideLibrary, // a stored path that leaves originals/
        TrimTooShort,   // "A trim has to keep at least half a second of the clip."
        SplitTooShort,  // "A split has to leave at least half a second on each side."
        Folder,         // a folder that is already a library, or is none, where the other is needed
    };
    LibraryServiceError(Kind kind, QString message) : Error(std::move(message)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }
    const QString &message() const noexcept { return description(); }

private:
    Kind m_kind;
};

class LibraryService
{
public:
    explicit LibraryService(Library library);

    const Library &library() const { return m_library; }

    // The clip's row. Throws LibraryServiceError(NoSuchClip) when there is
    // none, DatabaseError when the read fails.
    MediaItem fetchClip(const QString &id) const;

    // The path of the clip's stored file, originals/<relativePath>. Throws
    // LibraryServiceError: OutsideLibrary for a path that leaves
    // originals/, FileMissing when nothing is there.
    QString existingFile(const MediaItem &clip) const;

    // originals/<relativePath> after normalising; throws
    // LibraryServiceError(OutsideLibrary) when the path is empty, absolute
    // or climbs out of originals/. Does not look at the disk.
    QString originalPath(const QString &relativePath) const;

    struct Replacement
    {
        MediaItem clip; // relativePath and filename adjusted to a new extension
        QString path;   // where the stored file now is
    };
    // Puts `newFile` in place of the clip's stored file. With the same
    // extension (any case) it replaces the file in one step and the record
    // is unchanged; with another one the file moves to the stored name with
    // the new extension, the old file is removed and the record's
    // relativePath and filename take the new extension. Works across file
    // systems (copy, then rename). The database is not written here.
    // Throws LibraryServiceError(OutsideLibrary) or FileSystemError; when
    // the old file cannot be removed, the new one stays at its destination.
    Replacement replaceFile(const MediaItem &clip, const QString &newFile) const;

    // Removes renders/<highlight id>/ of each highlight with everything in
    // it. Never fails; an id that is not a UUID is skipped.
    void dropRenders(const QList<Highlight> &highlights) const;

    // Describes the clip's stored file anew in its row after an edit in
    // place (the preferred audio track): fileHash, fileSize, audioChannels
    // and audioSpatial, written by primary key so that edits made meanwhile
    // (a name typed) stay; a hash or size that cannot be read keeps its
    // stored value. Then the renders of the clip's highlights are removed:
    // the track flags may sit past what the hash reads, so renders made
    // with the old tracks go whatever the refresh finds. Returns those
    // highlights' ids (empty when they could not be read; their renders
    // then stay). Throws LibraryServiceError(OutsideLibrary) for a stored
    // path outside originals/, DatabaseError when the row cannot be written.
    QSet<QString> refreshFileState(const MediaItem &clip) const;

    // Highlights with their clips, ordered by clip id, sortIndex and start;
    // only the clip's when `clipId` is given. A highlight whose clip row is
    // missing is left out. Throws DatabaseError.
    QList<HighlightEntry> highlights(const std::optional<QString> &clipId) const;

    // Every tag, ordered by name. Throws DatabaseError.
    QList<FieldOption> tags() const;

    // Sets the description of those clips whose description differs, and
    // marks them touched (new → draft), in one write transaction of its
    // own. Throws DatabaseError.
    void setDescription(const QString &description, const QStringList &clipIds) const;

    // Applies import defaults: a non-blank description (trimmed) through
    // setDescription(), then in a second transaction the tags (ascending
    // id; ids of deleted tags skipped) and the values (replacing a clip's
    // value of that property). Tags and values do not touch the clips.
    // Nothing at all for no clips or empty defaults. Throws DatabaseError;
    // a description already written stays.
    void applyDefaults(const ClipDefaults &defaults, const QStringList &clipIds) const;
    // The same defaults written on `c`, inside the caller's write
    // transaction (the import's insert), all in that one transaction.
    // Throws DatabaseError.
    static void writeDefaults(Connection &c, const ClipDefaults &defaults, const QStringList &clipIds);

    // The clip's record described anew from the file at `path` (hash, size,
    // duration, picture, codec, frame rate, HDR, audio); names, dates,
    // status and AI state are kept. Facts that cannot be read keep their
    // old values, except the duration, which falls back to
    // `fallbackDuration`. Never fails.
    static MediaItem described(const MediaItem &clip, const QString &path, double fallbackDuration);

    // The files of the given paths: a regular file as itself, a folder by
    // walking it (sorted by name, depth first), skipping hidden entries and
    // never following a symbolic link to a folder inside it (no loops).
    // Only regular files are kept (no FIFOs, sockets or devices). Missing
    // and unreadable paths are dropped. Never fails.
    static QStringList expandDirectories(const QStringList &paths);

    // `fileName` in `folder` if nothing is there, else "<stem> 2.<ext>",
    // "<stem> 3.<ext>" … (no limit). The name is made safe first (no "/",
    // no leading dot). Anything at a path, a dangling link included, makes
    // it taken. Never fails.
    static QString uniqueDestination(const QString &fileName, const QString &folder);

    // "<stem> <n>.<ext>", or "<name> <n>" for a name without extension.
    static QString numbered(const QString &fileName, qint64 n);

    // Removes the temporary work folder holding `file` with everything in
    // it, but only one this system made: a folder directly in the
    // system's temporary folder named "Frondel-<kind>-<UUID>" and not a
    // symbolic link. Anything else is left alone. Never fails.
    static void discard(const QString &file);

    // --- Trim and split (LibraryServiceTrim.cpp) -----------------------------
    // Both cut the clip's stored file by a passthrough export
    // (ClipExporter), put the result in place, describe it anew, bring the
    // clip's row and highlights in line in one write transaction, drop the
    // clip's highlight renders and write new thumbnails at time 0 (a
    // thumbnail failure is ignored). Blocking; for a worker thread.
    //
    // The new files are written beside the stored one under temporary
    // names recorded in an edit journal (EditJournal) and synced; the
    // stored file is not touched until the transaction commits, and only
    // then are the new files renamed into place. A failure before the
    // commit removes the new files; a process killed at any point leaves a
    // journal the next open rolls back or finishes, so the clip's path
    // always holds a file and the row always describes it. Errors:
    // LibraryServiceError (the refusals
    // below, a missing clip or file, a path outside originals/),
    // ClipExporter::ExportFailure, FileSystemError, DatabaseError.

    static constexpr double kMinimumPiece = 0.5;        // seconds a trim keeps, or each split side
    static constexpr double kWholeClipTolerance = 0.01; // a trim this close to both ends changes nothing
    static constexpr double kMinimumHighlight = 0.1;    // shorter highlights are deleted
    static constexpr double kMinimumCrossingPiece = 0.5; // pieces of a highlight crossing the cut

    struct Trim
    {
        MediaItem clip;                 // the row as stored afterwards
        QList<Highlight> highlights;    // kept, with new times and sortIndex, in order
        QList<Highlight> removedHighlights; // deleted as shorter than kMinimumHighlight
    };
    // Keeps [keepFrom, keepTo] seconds of the clip. A negative or NaN lower
    // bound counts as 0 and an upper bound past the duration as the
    // duration; less than kMinimumPiece kept is refused ("A trim has to
    // keep at least half a second of the clip."). A range within
    // kWholeClipTolerance of both ends returns the clip and its highlights
    // unchanged without touching anything.
    Trim trimClip(const QString &id, double keepFrom, double keepTo) const;

    struct Split
    {
        MediaItem first;  // the clip, now the part before the cut
        MediaItem second; // the new clip after the cut
        int splitHighlights = 0; // highlights that crossed the cut
    };
    // Cuts the clip at `at` seconds. Needs a known duration and
    // kMinimumPiece on each side ("A split has to leave at least half a
    // second on each side."). The second clip's file lies beside the
    // first's, named by its new id; its row copies the first's (name + " 2",
    // file name numbered 2, capture date + at, sourceItemId = the first
    // clip, no AI state) with its tags and property values.
    Split splitClip(const QString &id, double at) const;

private:
    Library m_library;
};

} // namespace frondel
