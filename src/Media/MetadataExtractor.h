#pragma once
// MetadataExtractor: reads the technical facts of one movie file with
// FFmpeg, for the clip's row (importer, re-description of a replaced file,
// file-state refresh, metadata rebuild).
//
// Reading never fails as a whole. Every fact is optional; a file FFmpeg
// cannot open gives no facts at all, and a step that fails keeps the facts
// of the steps before it. The reader opens its own demuxer per call, reads
// headers and stream parameters, decodes at most the first picture (only to
// learn the transfer function the bitstream codes, which outranks the
// container's colour boxes) and keeps no state: call it from any thread,
// several at once.
//
// The duration is the one the file states, unless the file was cut short:
// then it ends where the data ends (see DataEnd.h), as players stop there;
// finding that end reads the packets of the last stretch before the cut.
//
// Sizes that are not finite or fall outside 1…65535 pixels are no sizes; a
// degenerate display matrix counts as none. Outside the QuickTime family
// the container's tag does not name the codec, so the codec FFmpeg decodes
// with is named through the same display table.
#include <QDateTime>
#include <QString>
#include <optional>

namespace frondel {

class MetadataExtractor
{
public:
    struct Extracted
    {
        std::optional<int> width;  // displayed pixels: rotation and pixel aspect applied
        std::optional<int> height; // displayed pixels
        std::optional<double> duration; // seconds; where the data ends in a file cut short
        std::optional<QDateTime> capturedAt; // UTC
        std::optional<QString> cameraMake;
        std::optional<QString> cameraModel;
        std::optional<QString> lensModel; // never set by this reader
        std::optional<QString> videoCodec; // display name, e.g. "HEVC"
        std::optional<double> frameRate;   // nominal frames per second (a float widened)
        std::optional<bool> isHDR;         // PQ or HLG transfer
        std::optional<int> audioChannels;  // channels of the enabled audio tracks together
        std::optional<bool> audioSpatial;  // a disabled audio track has more than two channels

        friend bool operator==(const Extracted &, const Extracted &) = default;
    };

    // The facts of the movie at `path` (a local file). Never throws.
    static Extracted extract(const QString &path);

    // The display name of a video codec's four-character code: the fixed
    // table ("hvc1"/"hev1" → "HEVC", "avc1" → "H.264", the ProRes family,
    // "av01" → "AV1", "jpeg" → "MJPEG"), else the code's text in upper case.
    static QString codecDisplayName(quint32 fourCC);
    // The code's four bytes, first character first, as ASCII trimmed of
    // spaces and tabs; the unsigned decimal value when a byte is not ASCII.
    // `fourCC` is in FFmpeg's codec_tag order (first character in the
    // lowest byte).
    static QString fourCCString(quint32 fourCC);
    // Parses the date texts movie metadata carries (ISO 8601 with or
    // without a time zone, "+hhmm" zones, fractional seconds, a date
    // alone); a text without a zone is taken as UTC. Invalid for other text.
    static QDateTime parseMetadataDate(const QString &text);
};

} // namespace frondel
