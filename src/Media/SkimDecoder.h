#pragma once
// SkimDecoder: pictures of one movie near asked-for times, cheaply, for a
// pointer sweeping over it.
//
// The file and its video decoder stay open between calls, with the time of
// the last frame decoded. A target ahead of that frame with no keyframe in
// between is reached by decoding on, without a seek; any other target seeks
// to the keyframe at or before it and decodes forward. Decoding stops at
// the first frame at or after target − tolerance, so a sweep forward decodes
// only the frames it passes. Pictures are made as thumbnails are (upright,
// of the displayed shape, fitted inside the asked size, never scaled up).
//
// Of the group of pictures being decoded (keyframe to keyframe), a picture
// about every `tolerance` is kept, at the asked size, in a cache bounded in
// bytes: a sweep back inside the group is answered from it and decodes
// nothing. The cache is emptied when decoding enters another group or the
// asked size changes.
//
// Not thread-safe: made on any thread, then used by one thread at a time.
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

namespace frondel {

class SkimDecoder
{
public:
    struct Picture
    {
        QImage image;
        // Media time of the frame shown, seconds from the start of the movie.
        double seconds = 0;
    };

    // Opens `path`. Throws MediaError: Open for a file FFmpeg cannot read,
    // NoVideo without a video track, Decode when it has no usable decoder.
    explicit SkimDecoder(const QString &path);
    ~SkimDecoder();

    SkimDecoder(const SkimDecoder &) = delete;
    SkimDecoder &operator=(const SkimDecoder &) = delete;

    // A picture lying within `tolerance` seconds of `seconds` (or the
    // nearest the movie has: its first frame before its start, its last
    // past its end), fitted inside `maxSize` (empty: the displayed size).
    // Throws MediaError(Decode) when no frame can be decoded there.
    Picture frameNear(double seconds, double tolerance, QSize maxSize);

    // Frames the decoder has put out since the file was opened.
    qint64 decodedFrames() const;
    // The movie's duration in seconds as its container gives it; 0 when it
    // does not say.
    double duration() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace frondel
