#include "Media/FileTransfer.h"

#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel::files {

namespace {

using Kind = FileSystemError::Kind;

constexpr size_t kChunk = 8 << 20;

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now and reports the error close gives (a late write error on
    // some file systems).
    int close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Copies every byte from `in` to `out`: in-kernel copy_file_range where the
// file systems allow it (it may also share blocks), a buffered loop where
// they do not.
void copyBytes(int in, int out, const QString &source, const QString &destination)
{
    bool kernelCopy = true;
    qint64 copied = 0;
    while (kernelCopy) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0)
            return;
        if (errno == EINTR)
            continue;
        if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM))
            kernelCopy = false;
        else
            throw FileSystemError::fromErrno(Kind::Copy, QStringLiteral("Couldn't copy"), source, errno);
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (true) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(Kind::Read, QStringLiteral("Couldn't read"), source, errno);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                throw FileSystemError::fromErrno(Kind::Write, QStringLiteral("Couldn't write"), destination, errno);
            }
            done += w;
        }
    }
}

// Makes a rename into `path`'s folder durable; the file is whole either way.
void syncFolderOf(const QString &path)
{
    syncFolder(QFileInfo(path).path());
}

} // namespace

void syncFolder(const QString &folder)
{
    Descriptor handle(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() >= 0)
        ::fsync(handle.get());
}

QString temporarySibling(const QString &destination)
{
    const QFileInfo info(destination);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part-")
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

void copyFile(const QString &source, const QString &destination, Durability durability)
{
    const OpenedFile in = OpenedFile::open(source);
    struct stat st;
    if (::fstat(in.descriptor(), &st) != 0)
        throw FileSystemError::fromErrno(Kind::Read, QStringLiteral("Couldn't read the attributes of"), source, errno);

    const QString temporary = temporarySibling(destination);
    const QByteArray temporaryName = encoded(temporary);
    Descriptor out(::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0)
        throw FileSystemError::fromErrno(Kind::Copy, QStringLiteral("Couldn't create"), destination, errno);
    try {
        copyBytes(in.descriptor(), out.get(), source, destination);
        ::fchmod(out.get(), st.st_mode & 0777); // best effort, as cp -p (no set-id bits)
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);
        // On disk before it gets its name: after a power cut a name in
        // place must never stand for a short file.
        if (durability == Durability::Synced && ::fsync(out.get()) != 0)
            throw FileSystemError::fromErrno(Kind::Write, QStringLiteral("Couldn't write"), destination, errno);
        if (out.close() != 0)
            throw FileSystemError::fromErrno(Kind::Write, QStringLiteral("Couldn't write"), destination, errno);
        if (::rename(temporaryName.constData(), encoded(destination).constData()) != 0)
            throw FileSystemError::fromErrno(Kind::Copy, QStringLiteral("Couldn't copy to"), destination, errno);
        if (durability == Durability::Synced)
            syncFolderOf(destination);
    } catch (...) {
        ::unlink(temporaryName.constData());
        throw;
    }
}

void moveFile(const QString &source, const QString &destination)
{
    // A file just written by someone else may not be on disk yet: sync it
    // before it takes the destination's name (best effort; a source we
    // cannot open for that is moved all the same).
    try {
        ::fsync(OpenedFile::open(source).descriptor());
    } catch (const FileSystemError &) {
        // Not synced: renamed all the same (a rename of what is not a
        // regular file fails or moves only the name).
    }
    if (::rename(encoded(source).constData(), encoded(destination).constData()) == 0) {
        syncFolderOf(destination);
        return;
    }
    if (errno != EXDEV)
        throw FileSystemError::fromErrno(Kind::Move, QStringLiteral("Couldn't move"), source, errno);
    copyFile(source, destination);
    ::unlink(encoded(source).constData()); // the copy is in place; a leftover source is only clutter
}

bool renameIfFree(const QString &source, const QString &destination)
{
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        throw FileSystemError::fromErrno(Kind::Move, QStringLiteral("Couldn't move"), source, errno);
    // A file system without that rename: a look just before renaming.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return false;
    if (::rename(from.constData(), to.constData()) != 0)
        throw FileSystemError::fromErrno(Kind::Move, QStringLiteral("Couldn't move"), source, errno);
    return true;
}

bool removeFile(const QString &path)
{
    return ::unlink(encoded(path).constData()) == 0 || errno == ENOENT;
}

} // namespace frondel::files
