#pragma once
// The process-wide copy of the open library's preferences, and its only
// writer.
//
// Every reader takes current() (views take the store's copy, which the store
// keeps equal to it). Every writer calls update(): the change is applied to
// a copy; an equal result does nothing; otherwise it becomes current, is
// merged into the open library's settings.jsonc and
// AppEvents::libraryPrefsChanged() is emitted (also with no library open,
// when the change lives in memory only until the next load()).
//
// load() belongs to the store: it runs when a library opens (its root), when
// it closes (none) and when the command-line tool changed it on disk (the
// same root again). It emits nothing.
//
// Older versions kept four preferences in the user defaults
// ("Frondel.playback.mono", "Frondel.export.mono",
// "Frondel.audio.preferredTrack", "Frondel.skimming"). load() copies each
// into a library whose settings lack the matching key; the user defaults are
// never changed, so every such library gets the same copy.
//
// Settings-file writes are best effort: a failed write changes nothing in
// memory, and an existing file that cannot be read is never overwritten
// (LibrarySettings::merge refuses).
//
// GUI thread only. Off-thread readers (the importer's task) are handed a
// copy of current() when they start.
#include "Support/LibraryPrefs.h"

#include <functional>
#include <optional>

namespace frondel {

class AppSettings
{
public:
    static constexpr const char *kOldPlaybackMonoKey = "Frondel.playback.mono";
    static constexpr const char *kOldExportMonoKey = "Frondel.export.mono";
    static constexpr const char *kOldPreferredTrackKey = "Frondel.audio.preferredTrack";
    static constexpr const char *kOldSkimmingKey = "Frondel.skimming";

    AppSettings() = delete;

    // The open library's root folder, or none (at start and after a close).
    static const std::optional<QString> &libraryRoot();
    // The open library's preferences; the defaults while none is open.
    static const LibraryPrefs &current();

    // Sets libraryRoot and current from the library at `root` (the defaults
    // for none), copying the older user-defaults preferences it lacks into
    // its settings.jsonc in one write. Emits nothing.
    static void load(const std::optional<QString> &root);

    // Applies `change` to a copy of current(); see the class comment.
    static void update(const std::function<void(LibraryPrefs &)> &change);
};

} // namespace frondel
