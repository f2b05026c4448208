#pragma once
// AudioMerger: a copy of a clip's movie whose sound is one mono track.
//
// The first video stream is copied packet for packet (codec tag, display
// matrix and other stream side data kept); the enabled audio tracks (read
// as MetadataExtractor reads them: the track header's enabled flag in the
// QuickTime family, every audio track elsewhere) are decoded, reduced to
// one channel in one libavfilter graph and encoded again as AAC, 1 channel,
// 48000 Hz, 128000 bit/s. No other stream of the source is copied.
//
// The reductions, per track and then across tracks (tracks are summed, as a
// mixer does):
//   - Mix: each track's channels averaged into one;
//   - Left / Right: each track brought to stereo (a mono track on both
//     sides, more channels downmixed), then channel 0 or 1 taken.
// Taking the channel inside the graph means no buffer is ever dropped; a
// merge through which no sound reached the encoder fails.
//
// Timing: audio frames keep the source's presentation times and the video
// packets theirs, so sound and picture stay in sync from time zero; the AAC
// encoder's priming samples lie before zero and the QuickTime muxer's edit
// list hides them (nothing is shifted).
//
// The result is <temp>/Frondel-audio-<UUID>/<baseFilename>.mov; the folder
// then belongs to the caller, who moves the file away and removes it
// (LibraryService::discard). The source is never written.
//
// Stateless; any thread; blocking (reads the whole file once).
#include "Support/Error.h"

#include <QString>

namespace frondel {

class AudioMerger
{
public:
    AudioMerger() = delete;

    enum class ChannelSelection { Mix, Left, Right };

    // The merge's error; its description is the message alerts show,
    // `detail()` the FFmpeg cause when there is one.
    class MergeFailure : public Error
    {
    public:
        using Error::Error;
        const QString &message() const noexcept { return description(); }
    };

    static QString noVideoMessage() { return QStringLiteral("No video track found."); }
    static QString noAudioMessage() { return QStringLiteral("This clip has no audio to merge."); }
    static QString cannotReadMessage() { return QStringLiteral("Couldn't read the clip."); }
    static QString cannotStartWritingMessage() { return QStringLiteral("Couldn't start writing."); }
    static QString readingFailedMessage() { return QStringLiteral("Reading the clip failed."); }
    static QString writingFailedMessage() { return QStringLiteral("Writing the merged clip failed."); }

    // The prefix of the temporary folder holding each merged file.
    static constexpr const char *kFolderPrefix = "Frondel-audio-";

    static constexpr int kSampleRate = 48000;
    static constexpr int kBitRate = 128000;

    // Writes the merged movie and returns its path. Throws MergeFailure:
    // noVideoMessage() or noAudioMessage() before any folder exists
    // (cannotReadMessage() too when the source is no movie, “<name>” is not
    // a regular file. when it is a folder, FIFO or device);
    // cannotReadMessage() when decoding cannot be set up,
    // cannotStartWritingMessage() when the output cannot be started,
    // readingFailedMessage() when reading fails or no sound came through,
    // writingFailedMessage() when writing fails; the folder is removed on
    // each of these. Throws FileSystemError when the folder cannot be made.
    static QString render(const QString &source, ChannelSelection channels, const QString &baseFilename);
};

} // namespace frondel
