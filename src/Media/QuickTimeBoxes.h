#pragma once
// A small reader and patcher of QuickTime/ISO movie headers, enough to
// change which tracks are enabled without rewriting the file.
//
// Layout (QuickTime File Format; ISO/IEC 14496-12): a file is a sequence of
// boxes, each a 32-bit big-endian size (1: a 64-bit size follows the type;
// 0: the box runs to the end of its container) and a four-character type.
// The movie header box `moov` may lie before or after the media data. Each
// track is a `trak` holding a `tkhd` (full box: version byte, 24 flag bits,
// then the track ID after two dates of 4 bytes in version 0 or 8 bytes in
// version 1) and `mdia`/`hdlr` whose handler type (`soun`, `vide` …) says
// what the track carries. Bit 0x000001 of the tkhd flags is "enabled".
//
// What is refused rather than guessed at: a compressed movie header
// (`cmov`), fragmented movies (`mvex` in the header or `moof` boxes, where
// tracks are split over many headers), a box whose size leaves its
// container, and a movie header larger than kMaxMovieHeader.
//
// Stateless functions; safe on any thread. A file must not be written by
// anyone else meanwhile.
#include "Support/Error.h"

#include <QList>
#include <QString>

namespace frondel::quicktime {

// Four-character codes in file (big-endian) order.
constexpr quint32 fourCC(const char (&code)[5])
{
    return quint32(uchar(code[0])) << 24 | quint32(uchar(code[1])) << 16 | quint32(uchar(code[2])) << 8
        | quint32(uchar(code[3]));
}

inline constexpr quint32 kMovie = fourCC("moov");
inline constexpr quint32 kTrack = fourCC("trak");
inline constexpr quint32 kTrackHeader = fourCC("tkhd");
inline constexpr quint32 kMedia = fourCC("mdia");
inline constexpr quint32 kHandler = fourCC("hdlr");
inline constexpr quint32 kCompressedMovie = fourCC("cmov");
inline constexpr quint32 kMovieExtends = fourCC("mvex");
inline constexpr quint32 kMovieFragment = fourCC("moof");
inline constexpr quint32 kSoundHandler = fourCC("soun");
inline constexpr quint32 kVideoHandler = fourCC("vide");

inline constexpr quint32 kTrackEnabled = 0x000001;
inline constexpr qint64 kMaxMovieHeader = 256LL << 20;

// A movie header this reader will not touch, or a file that has none.
class MovieHeaderError : public Error
{
public:
    enum class Kind { NoMovieHeader, Compressed, Fragmented, Malformed };
    MovieHeaderError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

struct TrackHeader
{
    qint32 trackId = 0;
    quint32 handler = 0; // kSoundHandler, kVideoHandler, … (0 when the track has no hdlr)
    quint32 flags = 0;   // the 24 tkhd flag bits
    qint64 flagsOffset = 0; // file offset of the three flag bytes

    bool isEnabled() const { return flags & kTrackEnabled; }
};

// The tracks of the movie at `path`, in the order of the header. Throws
// MovieHeaderError for a missing, compressed, fragmented or broken header
// and FileSystemError when the file cannot be read.
QList<TrackHeader> readTracks(const QString &path);

// Sets the enabled bit of every track whose handler is `handler` to
// whether its ID is `enabledTrackId`, touching nothing else: only the flag
// bytes that change are written, in place, and the file is synced before
// returning. Returns how many tracks changed. Throws as readTracks, and
// FileSystemError when a write or the sync fails.
int setEnabledTracks(const QString &path, quint32 handler, qint32 enabledTrackId);

} // namespace frondel::quicktime
