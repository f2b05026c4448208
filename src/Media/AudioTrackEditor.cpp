#include "Media/AudioTrackEditor.h"

#include "Media/FFmpegHandles.h"
#include "Media/FileTransfer.h"
#include "Media/MediaError.h"
#include "Media/MetadataExtractor.h"
#include "Media/QuickTimeBoxes.h"

#include <QFileInfo>

#include <algorithm>

namespace frondel {

QList<AudioTrackEditor::TrackInfo> AudioTrackEditor::audioTracks(const QString &path)
{
    int rc = 0;
    ffmpeg::FormatContext format = ffmpeg::openInput(path, &rc);
    if (!format)
        throw MediaError(MediaError::Kind::Open, ffmpeg::openFailureText(path, rc), ffmpeg::errorText(rc));
    // QuickTime-family files say per track whether it is enabled (FFmpeg
    // reports the track header's flag as the default disposition); other
    // containers play every track.
    const bool hasEnabledFlags = ffmpeg::isQuickTimeFamily(format.get());
    QList<TrackInfo> tracks;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *s = format->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        TrackInfo info;
        info.id = s->id;
        info.enabled = !hasEnabledFlags || (s->disposition & AV_DISPOSITION_DEFAULT);
        const QString codec = s->codecpar->codec_tag ? MetadataExtractor::fourCCString(s->codecpar->codec_tag) : QString();
        info.layout = layoutOf(std::max(0, s->codecpar->ch_layout.nb_channels), codec);
        tracks.append(info);
    }
    return tracks;
}

namespace {

// The track apply() enables in the file at `path`, or none when the file is
// left as it is.
std::optional<qint32> trackToEnable(PreferredAudioTrack preferred, const QString &path)
{
    if (!AudioTrackEditor::isEditable(path))
        return std::nullopt;
    const QList<AudioTrackEditor::TrackInfo> tracks = AudioTrackEditor::audioTracks(path);
    if (tracks.size() < 2)
        return std::nullopt;
    const auto chosen = std::find_if(tracks.begin(), tracks.end(),
                                     [&](const AudioTrackEditor::TrackInfo &t) { return t.layout == preferred; });
    if (chosen == tracks.end())
        return std::nullopt;
    QList<qint32> enabled;
    for (const AudioTrackEditor::TrackInfo &t : tracks) {
        if (t.enabled)
            enabled.append(t.id);
    }
    if (enabled == QList<qint32>{chosen->id})
        return std::nullopt;
    return chosen->id;
}

} // namespace

bool AudioTrackEditor::apply(PreferredAudioTrack preferred, const QString &path)
{
    const std::optional<qint32> track = trackToEnable(preferred, path);
    if (!track)
        return false;
    setDefault(*track, path);
    return true;
}

bool AudioTrackEditor::apply(PreferredAudioTrack preferred, const QString &path, const LibraryPaths &library,
                             const std::function<void()> &beforeWriting)
{
    if (!library.mayRewrite(path))
        throw EditFailure(QStringLiteral("Audio tracks can only be edited in files inside the library."));
    const bool inPlace = library.mayRewriteInPlace(path);
    const std::optional<qint32> track = trackToEnable(preferred, path);
    if (!track)
        return false;
    if (beforeWriting)
        beforeWriting();
    if (inPlace) {
        setDefault(*track, path);
        return true;
    }
    // The bytes have another name too: the edit goes into a copy beside the
    // file (as FileTransfer names its temporaries, which the leftover sweep
    // knows), synced, then renamed over the library's name of the file.
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString temporary = files::temporarySibling(real);
    files::copyFile(real, temporary); // synced; keeps the permission bits
    try {
        quicktime::setEnabledTracks(temporary, quicktime::kSoundHandler, *track); // the copy has no .mov name
        files::moveFile(temporary, real);
    } catch (...) {
        files::removeFile(temporary);
        throw;
    }
    return true;
}

void AudioTrackEditor::setDefault(qint32 trackId, const QString &path)
{
    if (!isEditable(path))
        throw EditFailure(QStringLiteral("Audio tracks can only be edited in QuickTime (.mov) files."));
    quicktime::setEnabledTracks(path, quicktime::kSoundHandler, trackId);
}

std::optional<PreferredAudioTrack> AudioTrackEditor::layoutOf(int channels, const QString &codec)
{
    switch (channels) {
    case 1:
        return PreferredAudioTrack::Mono;
    case 2:
        return PreferredAudioTrack::Stereo;
    case 4:
        if (codec == QLatin1String("apac"))
            return PreferredAudioTrack::Spatial;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool AudioTrackEditor::isEditable(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QLatin1String("mov") || extension == QLatin1String("qt");
}

} // namespace frondel
