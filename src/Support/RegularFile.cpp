/*
 * Resolves a name once, in open(), and works on the resulting descriptor from then on. One fstat
 * supplies both the type check and the recorded size, link count and identity, so they all
 * describe the same file. readAll() then reads that descriptor by offset, and readRegularFile()
 * joins the two steps and closes the file on return.
 */
#include "Support/RegularFile.h"

#include "Support/FileSystemError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace frondel::files {

OpenedFile OpenedFile::open(const QString &path, AtName links, bool forWriting)
{
    // O_NOCTTY keeps a terminal at the name from becoming the process's controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    int flags = (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == AtName::RefuseLink)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        // Copied at once, because building the message may change errno. ELOOP counts as a refused
        // link only with RefuseLink; when links are followed it is an ordinary failure to open.
        const int error = errno;
        if (error == ELOOP && links == AtName::RefuseLink)
            throw FileSystemError(FileSystemError::Kind::NotRegularFile,
                                  QStringLiteral("“%1” is a link, which the library does not follow there.").arg(path),
                                  error);
        throw FileSystemError::fromErrno(FileSystemError::Kind::Open, QStringLiteral("Couldn't open"), path, error);
    }
    // Owns the descriptor from here, so the throws below close it.
    OpenedFile file(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw FileSystemError::fromErrno(FileSystemError::Kind::Read, QStringLiteral("Couldn't read"), path, errno);
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(FileSystemError::Kind::NotRegularFile,
                              QStringLiteral("“%1” is not a regular file.").arg(path));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.m_size = qint64(st.st_size);
    file.m_links = st.st_nlink;
    file.m_device = st.st_dev;
    file.m_inode = st.st_ino;
    return file;
}

OpenedFile::OpenedFile(OpenedFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_size(other.m_size),
      m_links(other.m_links), m_device(other.m_device), m_inode(other.m_inode)
{
}

OpenedFile &OpenedFile::operator=(OpenedFile &&other) noexcept
{
    // Without this test, a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_size = other.m_size;
        m_links = other.m_links;
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

OpenedFile::~OpenedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString OpenedFile::descriptorPath() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

std::optional<QByteArray> OpenedFile::readAll(std::optional<qint64> maxSize) const
{
    // Refuses by the size recorded at opening, before reading anything. The limit is inclusive:
    // with 100, a file of 100 bytes passes and one of 101 does not.
    if (maxSize && m_size > *maxSize)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(m_size));
    char buffer[65536];
    for (off_t offset = 0;;) {
        // pread leaves the descriptor's own position alone, so repeated calls each start at byte
        // 0. The loop ends at the end of the file, not at m_size, which serves only to reserve
        // room.
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            // A signal interrupted the read before any data came; the same offset is tried again.
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(FileSystemError::Kind::Read, QStringLiteral("Couldn't read"), m_path,
                                             errno);
        }
        if (n == 0)
            break;
        offset += n;
        bytes.append(buffer, n);
        // The file may grow while it is read.
        if (maxSize && bytes.size() > *maxSize)
            return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> readRegularFile(const QString &path, std::optional<qint64> maxSize, AtName links)
{
    return OpenedFile::open(path, links).readAll(maxSize);
}

} // namespace frondel::files
