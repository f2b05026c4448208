/*
 * Writes the bytes to a newly created sibling file, syncs and closes it, and renames it over the
 * destination. write() first asks LibraryPaths for the real location and notes the permission bits
 * of a regular file standing there. From then on a Temporary object owns the descriptor and the
 * name, so each later throw cleans up through its destructor until the rename has succeeded.
 */
#include "Library/LibraryFileWriter.h"

#include "Library/LibraryPaths.h"
#include "Support/FileSystemError.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace frondel {

namespace {

// Attempts at a free temporary name before giving up.
constexpr int kNameAttempts = 64;

// Closes on every way out; unlinks the temporary unless it was renamed.
struct Temporary
{
    QByteArray name;
    int fd = -1;
    // Set only after rename() has succeeded: from then on the bytes live under the destination's
    // name and there is nothing left to unlink.
    bool placed = false;
    ~Temporary()
    {
        if (fd >= 0)
            ::close(fd);
        if (!placed && !name.isEmpty())
            ::unlink(name.constData());
    }
};

} // namespace

// ".XXXXXX": six letters as Qt names its temporaries, the first lower-case
// and the second upper-case, which no word is spelt as.
QString LibraryFileWriter::temporaryName(const QString &path)
{
    static constexpr char kLower[] = "abcdefghijklmnopqrstuvwxyz";
    static constexpr char kUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QRandomGenerator *random = QRandomGenerator::global();
    QString suffix(QLatin1Char('.'));
    suffix += QLatin1Char(kLower[random->bounded(26)]);
    suffix += QLatin1Char(kUpper[random->bounded(26)]);
    for (int i = 0; i < 4; ++i) {
        // One draw covers both alphabets: 3 gives 'd', 26 gives 'A' and 51 gives 'Z'.
        const int n = int(random->bounded(52));
        suffix += QLatin1Char(n < 26 ? kLower[n] : kUpper[n - 26]);
    }
    return path + suffix;
}

void LibraryFileWriter::write(const LibraryPaths &library, const QString &path, const QByteArray &bytes)
{
    const std::optional<LibraryPaths::WriteTarget> target = library.writeTarget(path);
    if (!target)
        throw FileSystemError(FileSystemError::Kind::Write,
                              QStringLiteral("“%1” isn't a file the library may write.").arg(path));
    const QString &location = target->location;
    const QByteArray destination = QFile::encodeName(location);

    // A file replaced keeps its permission bits; a read-only one stays.
    std::optional<mode_t> kept;
    struct stat st;
    if (!target->replacesLink && ::lstat(destination.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Replacing a file by rename() needs write permission on the folder only, so without this
        // check a read-only file would be replaced all the same.
        if (::access(destination.constData(), W_OK) != 0)
            throw FileSystemError::fromErrno(FileSystemError::Kind::Open, QStringLiteral("Couldn't write"), location,
                                             errno);
        // The mask drops the file type bits: 0100644 becomes 0644.
        kept = st.st_mode & 07777;
    }

    Temporary temporary;
    for (int attempt = 0; temporary.fd < 0; ++attempt) {
        temporary.name = QFile::encodeName(temporaryName(location));
        // O_CREAT with O_EXCL fails with EEXIST when anything has the name, even a link, so no
        // existing file is truncated. A kept mode of 0600 also applies while the bytes are being
        // written, so the temporary is no more open than the file it replaces.
        temporary.fd = ::open(temporary.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              kept ? (*kept & 0666) : 0666);
        if (temporary.fd < 0) {
            // Saved at once, because the calls below may change errno.
            const int error = errno;
            // Only a taken name is worth another try; the 64th taken one (attempt 63) gives up.
            if (error != EEXIST || attempt + 1 >= kNameAttempts) {
                temporary.name.clear(); // never created: nothing to remove
                throw FileSystemError::fromErrno(FileSystemError::Kind::Open, QStringLiteral("Couldn't write"),
                                                 location, error);
            }
        }
    }
    // Reads errno when called and before the stack unwinds, so the close() and unlink() of the
    // destructor cannot change the reported error.
    const auto failed = [&](FileSystemError::Kind kind) {
        return FileSystemError::fromErrno(kind, QStringLiteral("Couldn't write"), location, errno);
    };
    // write() may take fewer bytes than asked: if it takes 6 of 10, the next round starts at
    // offset 6 with 4 left. Empty input skips the loop and leaves an empty file.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(temporary.fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            throw failed(FileSystemError::Kind::Write);
        }
        done += n;
    }
    // The umask does not affect fchmod(), unlike the mode given to open(). It runs before the
    // rename, so the file never shows up under its name with other bits.
    if (kept && ::fchmod(temporary.fd, *kept) != 0)
        throw failed(FileSystemError::Kind::Write);
    // A file system that cannot sync (EINVAL) still gets the whole file.
    if (::fsync(temporary.fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        throw failed(FileSystemError::Kind::Write);
    // Read before the rename, which removes the link and its target with it.
    const QString linkedTo = target->replacesLink ? QFileInfo(location).symLinkTarget() : QString();
    // The descriptor is taken from the temporary before close(), so the destructor cannot close
    // the same number again when close() fails.
    const int fd = std::exchange(temporary.fd, -1);
    if (::close(fd) != 0)
        throw failed(FileSystemError::Kind::Write);
    if (::rename(temporary.name.constData(), destination.constData()) != 0)
        throw failed(FileSystemError::Kind::Move);
    temporary.placed = true;

    if (target->replacesLink)
        qWarning().noquote() << QStringLiteral("The library's “%1” was a link to “%2”: a file of its own took the "
                                               "link's place, and “%2” was left as it was.")
                                    .arg(path, linkedTo);
}

} // namespace frondel
