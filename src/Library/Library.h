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
// last copy goes. The only way to make one is openOrCreate(), so a Library
// always has its folders and a database at the current schema.
//
// Threads: openOrCreate() runs on the caller's thread (the GUI thread for
// the store) and blocks while migrations run. A Library may be copied to
// other threads; its database does its own locking.
#include "Database/AppDatabase.h"
#include "Support/Error.h"

#include <QString>
#include <memory>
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
    // folder cannot be created, and DatabaseError when the database cannot be
    // opened or migrated; the folder made by then stays.
    static Library openOrCreate(const QString &rootPath);
    // The same with another migration list: for tests and fixtures that
    // need a schema other than the current one.
    static Library openOrCreate(const QString &rootPath, const Migrator &migrator);

    // The folder exactly as the caller gave it: not resolved, not
    // standardized.
    const QString &rootPath() const { return m_rootPath; }
    const std::shared_ptr<AppDatabase> &database() const { return m_database; }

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
};

} // namespace frondel
