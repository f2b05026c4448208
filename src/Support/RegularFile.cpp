#include "Support/RegularFile.h"

#include "Support/FileSystemError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel::files {

std::optional<QByteArray> readRegularFile(const QString &path, std::optional<qint64> maxSize)
{
    // Opened without blocking, so a FIFO with no writer cannot hang the
    // caller; then only a regular file is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(FileSystemError::Kind::Open, QStringLiteral("Couldn't open"), path, errno);
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw FileSystemError::fromErrno(FileSystemError::Kind::Read, QStringLiteral("Couldn't read"), path, errno);
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(FileSystemError::Kind::NotRegularFile,
                              QStringLiteral("“%1” is not a regular file.").arg(path));
    if (maxSize && st.st_size > *maxSize)
        return std::nullopt;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(FileSystemError::Kind::Read, QStringLiteral("Couldn't read"), path, errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // The file may grow while it is read.
        if (maxSize && bytes.size() > *maxSize)
            return std::nullopt;
    }
    return bytes;
}

} // namespace frondel::files
