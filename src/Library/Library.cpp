#include "Library/Library.h"

#include "Library/LibraryPaths.h"
#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace frondel {

// A still image found in a database from before still images were dropped:
// its id (also its thumbnail's name), its file relative to originals/, and
// the name it was imported under. All three columns are NOT NULL there.
struct Library::RetiredImage
{
    QString id;
    QString relativePath;
    QString filename;
};

namespace {

void createFolder(const QString &path)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
    if (ec) {
        const QString cause = QString::fromLocal8Bit(ec.message());
        throw FileSystemError(FileSystemError::Kind::CreateFolder,
                              QStringLiteral("The folder %1 could not be created: %2.").arg(path, cause), ec.value());
    }
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Names taken from the database become file names inside removed-images/:
// no slash (nor NUL) may lead them out of it, and "." or ".." may not name
// the folder itself or its parent.
QString plainFileName(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    safe.replace(QChar(0), QLatin1Char('_'));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.prepend(QLatin1Char('_'));
    return safe;
}

// "IMG_1.jpg" and id X give "IMG_1 X.jpg"; a name without an extension gives
// "name X".
QString nameWithId(const QString &filename, const QString &id)
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == filename.size() - 1)
        return filename + QLatin1Char(' ') + id;
    return filename.left(dot) + QLatin1Char(' ') + id + filename.mid(dot);
}

// library.db and the log files SQLite keeps beside it are the library's
// own: each, when present, must be a regular file standing under its own
// name, with no other name. Looked at without blocking and without
// following a link, before SQLite opens anything: SQLite would wait for
// ever on a FIFO, write through a link wherever it leads, and through a
// second name change a file that is not the library's.
void checkDatabaseFiles(const QString &databasePath)
{
    for (const QString &path : {databasePath, databasePath + QStringLiteral("-wal"),
                                 databasePath + QStringLiteral("-shm")}) {
        std::optional<files::OpenedFile> file;
        try {
            file = files::OpenedFile::open(path, files::AtName::RefuseLink);
        } catch (const FileSystemError &e) {
            if (e.kind() == FileSystemError::Kind::Open && e.errorNumber() == ENOENT)
                continue; // made by the open
            throw;
        }
        if (file->linkCount() > 1)
            throw FileSystemError(FileSystemError::Kind::Open,
                                  QStringLiteral("“%1” has another name (a hard link), so the library does not open "
                                                 "it: a change would show under the other name too.")
                                      .arg(path));
    }
}

} // namespace

// A new file has no mediaItem; a file past the migration that deletes still
// images has no mediaType column.
std::vector<Library::RetiredImage> Library::imagesPendingRemoval(Connection &c)
{
    std::vector<Library::RetiredImage> images;
    if (!c.tableExists(QStringLiteral("mediaItem")))
        return images;
    if (!c.scalarInt(QStringLiteral("SELECT count(*) FROM pragma_table_info('mediaItem') WHERE name = 'mediaType'"))
             .value_or(0))
        return images;
    c.forEach(QStringLiteral("SELECT id, relativePath, filename FROM mediaItem WHERE mediaType = 'image'"),
              [&](const Statement &s) { images.push_back({s.text(0), s.text(1), s.text(2)}); });
    return images;
}

// What close() waits on: the Work under way, and whether it has begun.
struct Library::Work::Gate
{
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    std::atomic_bool closing{false};
};

Library::Work::Work(Work &&other) noexcept : m_gate(std::move(other.m_gate)) {}

Library::Work &Library::Work::operator=(Work &&other) noexcept
{
    if (this != &other) {
        Work ending(std::move(*this));
        m_gate = std::move(other.m_gate);
    }
    return *this;
}

Library::Work::~Work()
{
    if (!m_gate)
        return;
    std::lock_guard lock(m_gate->mutex);
    if (--m_gate->running == 0)
        m_gate->ended.notify_all();
}

Library::Library(QString rootPath, std::shared_ptr<AppDatabase> database)
    : m_rootPath(std::move(rootPath)), m_database(std::move(database)), m_gate(std::make_shared<Work::Gate>())
{
}

std::optional<Library::Work> Library::beginWork() const
{
    std::lock_guard lock(m_gate->mutex);
    if (m_gate->closing)
        return std::nullopt;
    ++m_gate->running;
    return Work(m_gate);
}

bool Library::isClosing() const { return m_gate->closing; }

void Library::close() const
{
    {
        std::unique_lock lock(m_gate->mutex);
        if (m_gate->closing.exchange(true))
            return;
    }
    // Bulk reads and writes nobody waits for (the leftover sweep's read
    // among them) need not run on while the work that edits files ends.
    m_database->stopBackgroundWork();
    {
        std::unique_lock lock(m_gate->mutex);
        m_gate->ended.wait(lock, [this]() { return m_gate->running == 0; });
    }
    m_database->close();
}

Library Library::openOrCreate(const QString &rootPath) { return openOrCreate(rootPath, AppDatabase::migrator()); }

Library Library::openOrCreate(const QString &rootPath, const Migrator &migrator)
{
    createFolder(rootPath);

    const QString databasePath = QDir(rootPath).filePath(QString::fromLatin1(kDatabaseFileName));
    checkDatabaseFiles(databasePath);
    std::vector<RetiredImage> pending;
    auto database = AppDatabase::open(databasePath, migrator, [&](Connection &c) { pending = imagesPendingRemoval(c); });
    Library library(rootPath, std::move(database));

    createFolder(library.originalsPath());
    createFolder(library.thumbnailsPath());
    library.retire(pending);
    return library;
}

void Library::retire(const std::vector<RetiredImage> &images) const
{
    if (images.empty())
        return;
    const QString removedFolder = QDir(m_rootPath).filePath(QString::fromLatin1(kRemovedImagesFolderName));
    // Failures are ignored throughout: a file that cannot be moved stays in
    // originals/, and the open goes on.
    QDir().mkpath(removedFolder);

    const QString originals = QDir::cleanPath(QFileInfo(originalsPath()).absoluteFilePath());
    // Moving a file away takes it from its folder as deleting would: only
    // what the library may delete moves, and only such thumbnails go.
    const LibraryPaths paths(m_rootPath);
    for (const RetiredImage &image : images) {
        // A stored path that climbs out of originals/ (or is absolute) names
        // no file of the library: leave whatever it points at alone.
        const QString source = QDir::cleanPath(originals + QLatin1Char('/') + image.relativePath);
        const bool insideOriginals = !QDir::isAbsolutePath(image.relativePath)
            && source.startsWith(originals + QLatin1Char('/'));
        if (insideOriginals && exists(source) && paths.deletable(source)) {
            const QString filename = plainFileName(image.filename);
            QString destination = QDir(removedFolder).filePath(filename);
            if (exists(destination))
                destination = QDir(removedFolder).filePath(nameWithId(filename, plainFileName(image.id)));
            // QFile::rename never replaces an existing file.
            QFile::rename(source, destination);
        }
        // Only an id that is a plain file name can name a thumbnail.
        if (plainFileName(image.id) == image.id) {
            if (const std::optional<QString> thumbnail = paths.deletable(thumbnailPath(image.id)))
                QFile::remove(*thumbnail);
        }
    }
}

QString Library::databasePath() const { return QDir(m_rootPath).filePath(QString::fromLatin1(kDatabaseFileName)); }
QString Library::originalsPath() const { return QDir(m_rootPath).filePath(QString::fromLatin1(kOriginalsFolderName)); }
QString Library::thumbnailsPath() const
{
    return QDir(m_rootPath).filePath(QString::fromLatin1(kThumbnailsFolderName));
}
QString Library::rendersPath() const { return QDir(m_rootPath).filePath(QString::fromLatin1(kRendersFolderName)); }

QString Library::thumbnailPath(const QString &clipId) const
{
    return QDir(thumbnailsPath()).filePath(clipId + QStringLiteral(".jpg"));
}

QString Library::resolvedPath(const QString &folderPath)
{
    const QFileInfo info(folderPath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace frondel
