#pragma once
// The one way to open a file that a library folder, a person or a drive
// named and read it: only a regular file is ever read, and nothing standing
// at the name (a FIFO with no writer, a device, a socket) can hold the
// caller, since the name is opened without blocking and the opened
// descriptor, never the name, is asked what it is.
//
// What a library keeps in its own folder (its settings, guide, journals,
// render descriptions, thumbnails, properties files) is opened with
// AtName::RefuseLink: a link standing at such a file's own name is refused,
// never followed, so no name in a library folder can lead a read elsewhere.
// Folders on the way may still be links (a library's originals/ moved to a
// drive and linked back). Footage and files a person chose follow a link at
// the name; what the link leads to must be a regular file all the same.
//
// Any thread. Failures throw FileSystemError, whose text names the file.

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <sys/types.h>

namespace frondel::files {

// How a symbolic link standing at the file's own name is taken.
enum class AtName {
    FollowLink, // read what the link leads to (footage, a file a person chose)
    RefuseLink, // the library's own files: a link there is refused
};

// An opened regular file, owned: its descriptor is closed when the value
// goes. Move-only.
class OpenedFile
{
public:
    // Opens `path` read-only (or read-write with `forWriting`) without
    // blocking, checks on the descriptor that it is a regular file, then
    // makes its reads blocking again. Throws FileSystemError: Open when it
    // cannot be opened, NotRegularFile (“<path>” is not a regular file.) for
    // a folder, FIFO, device or socket, and (“<path>” is a link, which the
    // library does not follow there.) for a link refused by `links`.
    static OpenedFile open(const QString &path, AtName links = AtName::FollowLink, bool forWriting = false);

    OpenedFile(OpenedFile &&other) noexcept;
    OpenedFile &operator=(OpenedFile &&other) noexcept;
    OpenedFile(const OpenedFile &) = delete;
    OpenedFile &operator=(const OpenedFile &) = delete;
    ~OpenedFile();

    int descriptor() const { return m_fd; }
    const QString &path() const { return m_path; }
    // As the file stood when it was opened.
    qint64 size() const { return m_size; }
    nlink_t linkCount() const { return m_links; }
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }

    // Gives up ownership of the descriptor, which the caller then closes;
    // this value is left without one.
    int releaseDescriptor() { return std::exchange(m_fd, -1); }

    // A name ("/proc/self/fd/<n>") under which a library that opens files
    // by name (FFmpeg, libmpv) reaches exactly this opened file, whatever
    // stands at path() by then. Valid while this value lives.
    QString descriptorPath() const;

    // The whole file from its start, or nullopt when it is (or grows while
    // read) larger than `maxSize`. Throws FileSystemError(Read).
    std::optional<QByteArray> readAll(std::optional<qint64> maxSize = std::nullopt) const;

private:
    OpenedFile(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd = -1;
    QString m_path;
    qint64 m_size = 0;
    nlink_t m_links = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// The whole content of the regular file at `path`. With `maxSize` given, a
// file larger than that (or one that grows past it while being read) gives
// nullopt. Throws as OpenedFile::open() and readAll().
std::optional<QByteArray> readRegularFile(const QString &path, std::optional<qint64> maxSize = std::nullopt,
                                          AtName links = AtName::FollowLink);

} // namespace frondel::files
