/*
 * Walks the top-level boxes of a file to its movie header, loads that header whole and parses the
 * tracks from memory. Box offsets found there count from the header's start, and each track's flag
 * position is turned back into a file offset so that one byte can later be written in place.
 * Reading and changing share this path. A change parses the whole header before its first write,
 * so a refused movie is left untouched.
 */
#include "Media/QuickTimeBoxes.h"

#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace frondel::quicktime {

namespace {

using Kind = MovieHeaderError::Kind;

quint32 be32(const uchar *p)
{
    // Each byte is widened first: a plain uchar becomes a signed int, and shifting 0x80 or more by
    // 24 would overflow it.
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

quint64 be64(const uchar *p)
{
    return quint64(be32(p)) << 32 | be32(p + 4);
}

// Offsets count from whatever the box was read from: the file in findMovie, the loaded header in
// parseTracks.
struct Box
{
    quint32 type = 0;
    qint64 offset = 0;     // of the box's first byte
    qint64 headerSize = 0; // 8 or 16
    qint64 size = 0;       // whole box

    qint64 payloadOffset() const { return offset + headerSize; }
    qint64 payloadSize() const { return size - headerSize; }
    qint64 end() const { return offset + size; }
};

MovieHeaderError malformed(const QString &path)
{
    return MovieHeaderError(Kind::Malformed, QStringLiteral("The movie header of “%1” is damaged.").arg(path));
}

// Reads exactly `size` bytes at `offset`; false at end of file.
bool readAt(int fd, qint64 offset, void *buffer, qint64 size, const QString &path)
{
    auto *out = static_cast<char *>(buffer);
    // pread may return fewer bytes than asked, so the loop continues from where the last read
    // stopped.
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(FileSystemError::Kind::Read, QStringLiteral("Couldn't read"), path, errno);
        }
        if (n == 0)
            return false;
        out += n;
        offset += n;
        size -= n;
    }
    return true;
}

// The box header at `offset` inside a container ending at `limit`, read
// through `read(offset, buffer, size)`. Sizes that leave the container are
// malformed.
template <typename Reader>
Box boxAt(qint64 offset, qint64 limit, const Reader &read, const QString &path)
{
    uchar header[16];
    // Only eight bytes are read at first, as a small box may end right there; the other eight
    // exist only when the size field is 1.
    if (limit - offset < 8 || !read(offset, header, 8))
        throw malformed(path);
    Box box;
    box.offset = offset;
    box.type = be32(header + 4);
    const quint32 size32 = be32(header);
    if (size32 == 1) {
        if (limit - offset < 16 || !read(offset + 8, header + 8, 8))
            throw malformed(path);
        const quint64 size64 = be64(header + 8);
        // Compared while unsigned: a size of 2^63 or more would turn negative in the cast below.
        if (size64 > quint64(limit - offset))
            throw malformed(path);
        box.headerSize = 16;
        box.size = qint64(size64);
    } else {
        box.headerSize = 8;
        box.size = size32 == 0 ? limit - offset : qint64(size32);
    }
    // The lower bound keeps the walks moving: a size field of 4 would end the box inside its own
    // header. Comparing with the room left, not with a sum, avoids overflow.
    if (box.size < box.headerSize || box.size > limit - offset)
        throw malformed(path);
    return box;
}

// The children of the container whose payload is [begin, end) of `bytes`
// (offsets relative to `bytes`).
QList<Box> children(const QByteArray &bytes, qint64 begin, qint64 end, const QString &path)
{
    const auto read = [&](qint64 offset, uchar *buffer, qint64 size) {
        // Keeps the copy inside the loaded bytes; false makes boxAt report a damaged header.
        if (offset < 0 || offset + size > bytes.size())
            return false;
        memcpy(buffer, bytes.constData() + offset, size_t(size));
        return true;
    };
    QList<Box> boxes;
    qint64 offset = begin;
    while (offset < end) {
        // Some writers pad a container with a 32-bit zero terminator.
        if (end - offset < 8)
            break;
        const Box box = boxAt(offset, end, read, path);
        boxes.append(box);
        offset = box.end();
    }
    return boxes;
}

struct MovieLocation
{
    qint64 offset = 0;
    QByteArray bytes; // the whole moov box, header included
};

// `file` is an opened regular file (files::OpenedFile checked it).
MovieLocation findMovie(const files::OpenedFile &file)
{
    const int fd = file.descriptor();
    const QString &path = file.path();
    const qint64 fileSize = file.size();
    const auto read = [&](qint64 offset, uchar *buffer, qint64 size) { return readAt(fd, offset, buffer, size, path); };

    std::optional<Box> movie;
    qint64 offset = 0;
    while (offset < fileSize) {
        if (fileSize - offset < 8)
            break; // trailing bytes shorter than a box header: ignored, as players do
        // Only headers are read here; the walk jumps over payloads, so large media data costs
        // nothing.
        const Box box = boxAt(offset, fileSize, read, path);
        if (box.type == kMovieFragment)
            throw MovieHeaderError(Kind::Fragmented,
                                   QStringLiteral("“%1” is a fragmented movie; its tracks cannot be edited.").arg(path));
        // The first movie header wins, but the walk goes on to the end because fragments usually
        // follow it.
        if (box.type == kMovie && !movie)
            movie = box;
        offset = box.end();
    }
    if (!movie)
        throw MovieHeaderError(Kind::NoMovieHeader, QStringLiteral("“%1” has no movie header.").arg(path));
    // Checked before the buffer is sized, so a damaged size cannot demand a huge allocation.
    if (movie->size > kMaxMovieHeader)
        throw malformed(path);

    MovieLocation location;
    location.offset = movie->offset;
    location.bytes.resize(movie->size);
    if (!readAt(fd, movie->offset, location.bytes.data(), movie->size, path))
        throw malformed(path);
    return location;
}

QList<TrackHeader> parseTracks(const MovieLocation &movie, const QString &path)
{
    const QByteArray &bytes = movie.bytes;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // The loaded bytes begin with the box's own header, which is skipped to reach the children;
    // boxAt has already made sure that it is complete.
    const qint64 moovHeader = (be32(data) == 1) ? 16 : 8;

    QList<TrackHeader> tracks;
    for (const Box &child : children(bytes, moovHeader, bytes.size(), path)) {
        if (child.type == kCompressedMovie)
            throw MovieHeaderError(Kind::Compressed,
                                   QStringLiteral("The movie header of “%1” is compressed; its tracks cannot be edited.").arg(path));
        if (child.type == kMovieExtends)
            throw MovieHeaderError(Kind::Fragmented,
                                   QStringLiteral("“%1” is a fragmented movie; its tracks cannot be edited.").arg(path));
        if (child.type != kTrack)
            continue;

        TrackHeader track;
        bool hasHeader = false;
        for (const Box &part : children(bytes, child.payloadOffset(), child.end(), path)) {
            if (part.type == kTrackHeader) {
                // version(1) flags(3) then creation and modification dates
                // of 4 (version 0) or 8 (version 1) bytes, then the track ID.
                if (part.payloadSize() < 4)
                    throw malformed(path);
                const uchar *p = data + part.payloadOffset();
                // The track ID starts at byte 12 in version 0 and at byte 20 in version 1, so the
                // payload must hold at least 16 or 24 bytes.
                const qint64 idOffset = p[0] == 1 ? 4 + 16 : 4 + 8;
                if (part.payloadSize() < idOffset + 4)
                    throw malformed(path);
                track.flags = quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
                // The version byte is skipped. With the movie header at 1000 and this payload at
                // 124 within it, the flags start at file offset 1125.
                track.flagsOffset = movie.offset + part.payloadOffset() + 1;
                track.trackId = qint32(be32(p + idOffset));
                hasHeader = true;
            } else if (part.type == kMedia) {
                for (const Box &media : children(bytes, part.payloadOffset(), part.end(), path)) {
                    // version/flags(4), pre_defined(4), handler_type(4)
                    if (media.type == kHandler && media.payloadSize() >= 12)
                        track.handler = be32(data + media.payloadOffset() + 8);
                }
            }
        }
        // A track without its header box has no flags to change, so the whole movie is refused.
        if (!hasHeader)
            throw malformed(path);
        tracks.append(track);
    }
    return tracks;
}

} // namespace

QList<TrackHeader> readTracks(const QString &path)
{
    const files::OpenedFile file = files::OpenedFile::open(path);
    return parseTracks(findMovie(file), path);
}

int setEnabledTracks(const QString &path, quint32 handler, qint32 enabledTrackId)
{
    const files::OpenedFile file = files::OpenedFile::open(path, files::AtName::FollowLink, true);
    // The offsets used below come from this parse and stay valid because no write changes a box's
    // size.
    const QList<TrackHeader> tracks = parseTracks(findMovie(file), path);
    int changed = 0;
    for (const TrackHeader &track : tracks) {
        if (track.handler != handler)
            continue;
        // An ID that matches no track of this handler disables them all. With sound tracks 2
        // (flags 7) and 3 (flags 6) and ID 3 asked for, they become 6 and 7, and the result is 2.
        const bool wanted = track.trackId == enabledTrackId;
        if (track.isEnabled() == wanted)
            continue;
        // The enabled bit lives in the last of the three flag bytes; one
        // byte is written, so a crash leaves each track either old or new.
        const quint32 flags = wanted ? (track.flags | kTrackEnabled) : (track.flags & ~kTrackEnabled);
        // The low byte also carries other flags, which the mask above preserves.
        const uchar low = uchar(flags & 0xff);
        // The flags are big-endian, so bit 0 is in the third byte: 1127 for flags at 1125.
        const qint64 offset = track.flagsOffset + 2;
        ssize_t n;
        do {
            n = ::pwrite(file.descriptor(), &low, 1, off_t(offset));
        } while (n < 0 && errno == EINTR);
        // A write of zero bytes sets no errno, so EIO stands in for it.
        if (n != 1)
            throw FileSystemError::fromErrno(FileSystemError::Kind::Write, QStringLiteral("Couldn't write"), path,
                                             n < 0 ? errno : EIO);
        ++changed;
    }
    // One sync covers all the writes; when every track already matched, nothing was written and it
    // is skipped.
    if (changed > 0 && ::fsync(file.descriptor()) != 0)
        throw FileSystemError::fromErrno(FileSystemError::Kind::Write, QStringLiteral("Couldn't write"), path, errno);
    return changed;
}

} // namespace frondel::quicktime
