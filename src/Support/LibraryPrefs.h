#pragma once
// The preferences of the open library: playback, export, audio track,
// skimming and the stored look of each shelf. They live in the library's
// settings.jsonc so they travel with the folder; AppSettings keeps the
// process-wide copy and is the only writer.
//
// settings.jsonc keys read and written here:
//   "playbackMono", "exportMono", "skimming"   JSON booleans
//   "preferredAudioTrack"                       "stereo" | "spatial" | "mono"
//   "readyView", "allView", "inProgressView", "archiveView"
//                                               a shelf's ViewState object
//   "libraryView", "inboxView", "browserLayout", "tableColumns"
//                                               older looks: read as
//                                               fallbacks, removed by every
//                                               write of asSettings()
//
// A plain value; any thread (readers off the GUI thread take a copy).
#include "Library/LibrarySettings.h"
#include "Models/PreferredAudioTrack.h"
#include "Models/Shelf.h"
#include "Models/ViewState.h"

#include <functional>
#include <map>

namespace frondel {

struct LibraryPrefs
{
    static constexpr const char *kPlaybackMonoKey = "playbackMono";
    static constexpr const char *kExportMonoKey = "exportMono";
    static constexpr const char *kPreferredAudioTrackKey = "preferredAudioTrack";
    static constexpr const char *kSkimmingKey = "skimming";
    static constexpr const char *kOldLibraryViewKey = "libraryView";
    static constexpr const char *kOldInboxViewKey = "inboxView";
    static constexpr const char *kOldBrowserLayoutKey = "browserLayout";
    static constexpr const char *kOldTableColumnsKey = "tableColumns";

    // While a clip plays, every channel is heard from both speakers.
    bool playbackMono = true;
    // Exported copies and highlight renders get one merged mono track.
    bool exportMono = true;
    // The track enabled for playback, on import and across the library.
    PreferredAudioTrack preferredAudioTrack = PreferredAudioTrack::Stereo;
    // The stored look of a shelf; a shelf without an entry shows
    // ViewState::defaultState().
    std::map<Shelf, ViewState> views;
    // Skimming is on in the clip page.
    bool skimming = true;

    // The settings key of a shelf's look: its raw value + "View".
    static QString viewKey(Shelf shelf);

    // Builds the preferences from a library's settings. Never fails: a
    // missing key, a value of the wrong type, an unknown track name or an
    // undecodable look leaves that one preference at its default.
    static LibraryPrefs fromSettings(const LibrarySettings &settings);

    // The twelve entries of one merge into settings.jsonc: the four scalars,
    // one look per shelf (absent, so removed, for a shelf without one) and
    // the four older keys, always absent.
    LibrarySettings::Changes asSettings() const;

    // The shelf's stored look, or the default look.
    ViewState view(Shelf shelf) const;
    // Applies `change` to the shelf's look (starting from the default look
    // when it has none) and stores the result under the shelf.
    void updateView(Shelf shelf, const std::function<void(ViewState &)> &change);

    friend bool operator==(const LibraryPrefs &, const LibraryPrefs &) = default;
};

} // namespace frondel
