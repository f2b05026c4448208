#pragma once
// ClipExporter: one time range of a movie copied into a new file without
// decoding or encoding anything (libavformat stream copy).
//
// The approach and its compromises:
//   - A copy can only begin on a keyframe. The video is copied from the
//     keyframe at or before the start; its lead-in gets negative
//     timestamps, and the QuickTime muxer hides it with an edit list, so
//     the first frame shown is the one at the start. Sound is copied from
//     the packet that plays at the start; the same edit list trims its
//     head, so sound and picture start together.
//   - Packets arrive in decode order. With B-frames a frame shown before
//     the end may need a frame shown after it, so the video keeps every
//     packet decoded before the end (decode time < end) and the edit lists
//     and durations in the movie header are then cut to the asked length,
//     which ends playback at the asked end.
//   - What the muxer would lose is carried over: the codec tag (`hvc1`
//     stays `hvc1`), stream side data (display matrix, HDR mastering and
//     light levels), pixel aspect, colour description, container and
//     stream metadata (creation time, make, model and the QuickTime `mdta`
//     keys). The muxer enables the first track of a kind when none is
//     enabled, so every track's tkhd enabled flag is set again from the
//     source after the file is written (QuickTimeBoxes).
//   - Video, audio and subtitle streams are copied; data streams (timecode,
//     timed metadata) and attached pictures are left out.
//
// Stateless; any thread; blocking (the time is that of reading and writing
// the kept bytes).
#include "Models/MediaTime.h"
#include "Support/Error.h"

#include <QString>

#include <functional>

namespace frondel {

class ClipExporter
{
public:
    ClipExporter() = delete;

    // The export's error; its description is the message alerts show,
    // `detail()` the raw FFmpeg cause when there is one.
    class ExportFailure : public Error
    {
    public:
        using Error::Error;
        const QString &message() const noexcept { return description(); }
    };

    static QString cannotPassThroughMessage() { return QStringLiteral("This video can't be trimmed without re-encoding."); }
    static QString unsupportedFormatMessage()
    {
        return QStringLiteral("This video's format doesn't support passthrough trimming.");
    }
    static QString incompleteMessage() { return QStringLiteral("The export didn't complete."); }

    // The prefix of the temporary folder holding each exported file.
    static constexpr const char *kFolderPrefix = "Frondel-trim-";

    // Copies `range` of `source` (media time from the start of the movie)
    // into <temp>/Frondel-trim-<UUID>/<baseFilename>.<mp4|mov> and returns
    // that path; the folder holds that one file and the caller removes it
    // (LibraryService::discard). The container is MP4 when the source's
    // extension is "mp4" in any case and the MP4 muxer takes every copied
    // stream, else QuickTime.
    //
    // Throws ExportFailure: “<name>” is not a regular file. when the source
    // is a folder, FIFO or device (nothing waits on it);
    // cannotPassThroughMessage() when the source cannot be read as a movie
    // or holds nothing to copy;
    // unsupportedFormatMessage() when a stream (a spatial-audio "apac"
    // track, say) cannot go into the chosen container; the FFmpeg error's
    // text or incompleteMessage() when the copy fails or keeps no picture.
    // Throws FileSystemError when the folder cannot be made. On every
    // failure after the folder was made, the folder is removed.
    static QString exportTrim(const QString &source, const MediaTimeRange &range, const QString &baseFilename);

    // Given the extension the copy needs ("mp4" or "mov"), answers the path
    // to write it to; may throw, and then nothing was written.
    using OutputChooser = std::function<QString(const QString &extension)>;
    // The same copy written where `outputFor` says (an edit writes beside
    // the clip's file, under a temporary name of its own). Returns that
    // path. On failure the file written there is removed; the same errors
    // as above.
    static QString exportTrim(const QString &source, const MediaTimeRange &range, const OutputChooser &outputFor);

    // Cuts the presentation of every track, and of the movie, of the
    // QuickTime/MP4 file at `path` to at most `seconds` by its edit lists
    // and durations: the muxer sizes them to the last packet's end, and a
    // B-frame video keeps packets past the end that earlier frames need to
    // decode. Throws FileSystemError when the file cannot be opened; a file
    // whose movie header it cannot read is left as it is.
    static void limitPresentation(const QString &path, double seconds);
};

} // namespace frondel
