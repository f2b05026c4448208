#pragma once
// AudioTrackEditor: lists a movie's audio tracks and keeps the track of the
// preferred layout (stereo, spatial, mono) as the only enabled one.
//
// Listing reads any container FFmpeg opens. Editing is limited to
// QuickTime files (.mov/.qt, any letter case) and changes nothing but the
// enabled bits in the tracks' headers, in place (QuickTimeBoxes): no track
// is removed, no media is rewritten, the file keeps its size, and the few
// bytes written are synced before apply() returns, so a crash leaves the
// movie playable. Compressed or fragmented movie headers are refused.
// A library's file whose bytes have a second name (a hard link a backup or
// de-duplication tool made) is never changed in place: the edit goes into a
// synced copy beside it, renamed over the library's name, so the other name
// keeps the old bytes; a kill leaves the old file and a temporary the
// leftover sweep removes.
//
// Stateless; every call opens the file afresh; any thread. The file must
// be complete and written by no one else meanwhile.
#include "Library/LibraryPaths.h"
#include "Models/PreferredAudioTrack.h"
#include "Support/Error.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace frondel {

class AudioTrackEditor
{
public:
    AudioTrackEditor() = delete;

    struct TrackInfo
    {
        qint32 id = 0; // the track ID of the movie file
        bool enabled = false;
        std::optional<PreferredAudioTrack> layout; // none for other channel counts

        friend bool operator==(const TrackInfo &, const TrackInfo &) = default;
    };

    // This component's own failure; the description is the message.
    class EditFailure : public Error
    {
    public:
        explicit EditFailure(QString message) : Error(std::move(message)) {}
        const QString &message() const noexcept { return description(); }
    };

    // The audio tracks of the movie at `path`, in file order; empty when it
    // has none. Throws MediaError(Open) when FFmpeg cannot read the file.
    static QList<TrackInfo> audioTracks(const QString &path);

    // Makes the first track whose layout is `preferred` the only enabled
    // audio track of a QuickTime file. Returns false, without writing, for
    // another file type, fewer than two audio tracks, no track of that
    // layout, or when that track already is the only enabled one; true
    // after rewriting the flags. Throws what listing or setDefault throws.
    static bool apply(PreferredAudioTrack preferred, const QString &path);
    // The same for a clip's original in a library: a file whose real
    // location lies outside the library's own folders (a stored original
    // that links to a file elsewhere) is never rewritten; that throws
    // EditFailure "Audio tracks can only be edited in files inside the
    // library." before the file is read. A file with more than one hard
    // link is replaced by an edited copy (permission bits kept); a failure
    // then leaves it as it was and removes the copy. Throws FileSystemError
    // when the copy or its rename fails. `beforeWriting`, when given, runs
    // once the file is known to need the edit, before any byte of it (or
    // of its copy) is written; what it throws ends the edit untouched.
    static bool apply(PreferredAudioTrack preferred, const QString &path, const LibraryPaths &library,
                      const std::function<void()> &beforeWriting = {});

    // Enables exactly the audio track `trackId` and disables the other audio
    // tracks; video and other tracks are not touched. Throws EditFailure
    // "Audio tracks can only be edited in QuickTime (.mov) files." for any
    // other file type, quicktime::MovieHeaderError for a header it will not
    // edit, FileSystemError when reading, writing or syncing fails.
    static void setDefault(qint32 trackId, const QString &path);

    // The layout a track of that many channels and codec counts as: one
    // channel mono, two stereo, four with the "apac" codec spatial.
    static std::optional<PreferredAudioTrack> layoutOf(int channels, const QString &codec);
    // Whether the file is a QuickTime movie by its extension.
    static bool isEditable(const QString &path);
};

} // namespace frondel
