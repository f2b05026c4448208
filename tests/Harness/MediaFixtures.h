#pragma once
// Movie fixtures for the media tests, made at test time with the ffmpeg
// command-line tool (small, one keyframe a second) and, where that tool
// cannot write what a camera writes, by patching the movie header in place.
#include "Harness/TestEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace frondel::test {

// A one-second 320×240 HEVC QuickTime movie tagged "hvc1" (as Apple
// devices write it), optionally 10-bit with the PQ transfer (HDR).
bool makeHevcMovie(const QString &path, bool hdr = false);

// A one-second 320×240 H.264 clip whose upper half is white and lower
// half black, with the display matrix of a recording turned 90° clockwise
// (so it shows 240×320, the white half on the right).
bool makeRotatedClip(const QString &path);

struct AudioTrackSpec
{
    AudioTrackSpec(int channels, bool enabled, QByteArray sampleEntry = {})
        : channels(channels), enabled(enabled), sampleEntry(std::move(sampleEntry))
    {
    }
    int channels;
    bool enabled;
    QByteArray sampleEntry; // patched four-character code (e.g. "apac"); empty keeps AAC's "mp4a"
};
// A one-second QuickTime movie (or MP4 by the path's extension) with a
// small video track and the given AAC audio tracks, their enabled flags set
// explicitly (the muxer would otherwise enable the first of a kind).
bool makeMultiTrackMovie(const QString &path, const QList<AudioTrackSpec> &tracks);

// A two-second AAC file without video.
bool makeAudioOnly(const QString &path);

// A one-second clip with capture date and camera metadata: the movie
// header's creation time and the user-data make/model, or with
// `quickTimeKeys` the com.apple.quicktime.* metadata items.
bool makeClipWithMetadata(const QString &path, const QString &creationTime, const QString &make,
                          const QString &model, bool quickTimeKeys = false);

// Replaces the four-character type of the first sample entry of the
// `trackIndex`-th track (0-based, file order).
bool setSampleEntryType(const QString &path, int trackIndex, const QByteArray &fourCC);

// Writes the 2×2 part {a, b, c, d} (and translation) of a track's display
// matrix in its tkhd, as a camera does for a turned recording.
bool setTrackMatrix(const QString &path, int trackIndex, int a, int b, int c, int d, int tx, int ty);

// Appends a colour description box ("colr", nclx) with the given codes
// (ISO/IEC 23091-2: transfer 1 is BT.709, 18 HLG, 16 PQ) to the first
// sample entry of the `trackIndex`-th track, after any the writer put
// there, as some tools add a second one. Needs the movie header after the
// media data (ffmpeg's default).
bool addColourBox(const QString &path, int trackIndex, int primaries, int transfer, int matrix);

// The enabled flags of the audio tracks, read from the file's track
// headers, as a text like "2:on 3:off" (track IDs).
QString audioEnabledFlags(const QString &path);

// A clip for the player: H.264 at 24 fps with a keyframe every second, a
// moving test picture of `size`, and AAC sound at 48 kHz: with `channels`
// 2 a 440 Hz tone on the left channel only and silence on the right, with
// 1 the tone alone. MP4 or QuickTime by the path's extension.
bool makePlayerClip(const QString &path, double seconds = 4.0, int channels = 2, const QString &size = QStringLiteral("320x240"));
// A fast-start MP4 (its index before the data) of `seconds` of a 320×240
// test picture at 25 fps, a keyframe a second, with a sine track when
// `audio` is set, then cut to `keep` of its bytes, as a transfer that
// stopped partway leaves it: the header still states the whole duration.
bool makeCutClip(const QString &path, double keep, bool audio = false, double seconds = 10.0);
// The end of the last picture or sound ffmpeg decodes from the file
// (seconds, the latest frame time plus its duration); -1 when none.
double decodedEnd(const QString &path);
// A phone's portrait recording: makePlayerClip's picture coded at 1920×1080
// with the 90° rotation tag a phone writes on its track (kept by a stream
// copy), so it shows as 1080×1920.
bool makePhoneClip(const QString &path, double seconds = 4.0);

} // namespace frondel::test
