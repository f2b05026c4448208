#pragma once
// An open library: a folder on disk and the connection pool of its index.
//
//   <root>/library.db      the SQLite index, with its write-ahead-log files
//   <root>/originals/      imported video files, one folder per year and month
//   <root>/thumbnails/     one JPEG per clip, "<clip id>.jpg" (a cache)
//   <root>/renders/        cached highlight exports (made by the renderer)
//   <root>/removed-images/ still images retired from very old libraries
//   <root>/settings.jsonc  library settings (LibrarySettings)
//   <root>/CLAUDE.md       notes for AI agents, with our guide section (LibraryGuide)
//
// A Library is a value: copies share one AppDatabase, which closes when the
// last copy goes or when close() is called on any copy. The only way to make
// one is openOrCreate(), so a Library always has its folders and a database
// at the current schema.
//
// Closing: the store calls close() when it lets go of the library (a close,
// a switch, its own end). Work off the GUI thread on the library's files (an
// edit of a clip's file, a highlight render, the leftover sweep) runs as a
// Work: close() begins no new Work and stops the database's background
// reads and writes (AppDatabase::stopBackgroundWork), waits for every Work under way
// or still waiting for a thread to end (an edit is never cut short; long
// work looks at isClosing() between its steps and stops early), then closes
// the database (AppDatabase::close: reads are stopped, writes asked for are
// finished). When close() returns, the process holds no connection,
// statement or file of the library that this code opened, so the folder
// can be moved, copied or removed at once.
//
// Threads: openOrCreate() runs on the caller's thread (the GUI thread for
// the store) and blocks while migrations run. A Library may be copied to
// other threads; its database does its own locking. close() and
// beginWork() belong to the GUI thread; isClosing() and a Work's end to any.
#include "Database/AppDatabase.h"
#include "Support/Error.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace frondel {

class Library
{
public:
    static constexpr const char *kDatabaseFileName = "library.db";
    static constexpr const char *kOriginalsFolderName = "originals";
    static constexpr const char *kThumbnailsFolderName = "thumbnails";
    static constexpr const char *kRendersFolderName = "renders";
    static constexpr const char *kRemovedImagesFolderName = "removed-images";

    // Turns `rootPath` into an open library, creating what is missing: the
    // folder with its parents, library.db, originals/ and thumbnails/. An
    // older database is migrated; the still images of a library from before
    // their removal are moved into removed-images/ (their rows go with the
    // migration), and their thumbnails deleted. Throws FileSystemError (CreateFolder) when a
    // folder cannot be created, FileSystemError when library.db or its log
    // files are no regular file of their own (a link, a FIFO, a device, a
    // folder, a file with a second name), and DatabaseError when the
    // database cannot be opened or migrated (NotLibrary: it is another
    // program's, left as it was); the folder made by then stays.
    static Library openOrCreate(const QString &rootPath);
    // The same with another migration list: for tests and fixtures that
    // need a schema other than the current one.
    static Library openOrCreate(const QString &rootPath, const Migrator &migrator);

    // The folder exactly as the caller gave it: not resolved, not
    // standardized.
    const QString &rootPath() const { return m_rootPath; }
    const std::shared_ptr<AppDatabase> &database() const { return m_database; }

    // Work on the library's files that close() waits for: it ends when
    // destroyed (or moved from), on any thread.
    class Work
    {
    public:
        Work(Work &&other) noexcept;
        Work &operator=(Work &&other) noexcept;
        Work(const Work &) = delete;
        Work &operator=(const Work &) = delete;
        ~Work();

    private:
        friend class Library;
        struct Gate;
        explicit Work(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
        std::shared_ptr<Gate> m_gate;
    };
    // A Work begun now; none once close() has begun. Begin it when the work
    // is handed to a thread, so close() waits for it even before it starts.
    std::optional<Work> beginWork() const;
    // Whether close() has begun: long work stops between its steps.
    bool isClosing() const;
    // Closes the library for every copy (see "Closing" above). Blocks until
    // the work under way ended and the database closed; a second call does
    // nothing. GUI thread, outside any Work.
    void close() const;

    QString databasePath() const;
    QString originalsPath() const;
    QString thumbnailsPath() const;
    QString rendersPath() const;
    // A clip's thumbnail file: "<thumbnails>/<clip id>.jpg".
    QString thumbnailPath(const QString &clipId) const;

    // A folder path with symbolic links resolved and then standardized (no
    // ".", "..", doubled or trailing slashes): the form the command-line
    // tool names a library by. A path that does not exist is made absolute
    // and cleaned.
    static QString resolvedPath(const QString &folderPath);

private:
    struct RetiredImage;

    Library(QString rootPath, std::shared_ptr<AppDatabase> database);

    // The still images of a database that has not yet run the migration
    // that deletes them. Runs on the read-only connection of the step before
    // migrating; throws what the database throws.
    static std::vector<RetiredImage> imagesPendingRemoval(Connection &c);
    // Moves their files into removed-images/ and deletes their thumbnails.
    // Never fails: a file that cannot be moved stays where it is.

    void retire(const std::vector<RetiredImage> &images) const;

    QString m_rootPath;
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<Work::Gate> m_gate; // shared by every copy
};

} // namespace frondel
