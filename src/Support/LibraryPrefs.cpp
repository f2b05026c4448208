/*
 * Translates between a library's raw settings and typed preferences. fromSettings() starts from
 * the defaults and overrides them with what decodes, consulting older keys for two shelves that
 * lack a look of their own. asSettings() goes the other way and lists the older keys with no
 * value. A shelf missing from the views map has the default look, which view() supplies without
 * storing it.
 */
#include "Support/LibraryPrefs.h"

#include "Models/DecodingError.h"

#include <QJsonValue>

namespace frondel {

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// A stored look, or none when the value is missing, not an object, or does
// not decode. Undecodable looks are dropped silently: the next write
// replaces them from the current values.
std::optional<ViewState> decodeView(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    // Only a DecodingError counts as an unusable look; other exceptions pass through to the
    // caller.
    try {
        return ViewState::fromJson(value);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

// A value of another type is treated as missing, not converted: a stored 1 or "false" gives the
// fallback.
bool boolOr(const QJsonObject &raw, const char *name, bool fallback)
{
    const QJsonValue value = raw.value(key(name));
    return value.isBool() ? value.toBool() : fallback;
}

} // namespace

QString LibraryPrefs::viewKey(Shelf shelf)
{
    return rawValue(shelf) + QStringLiteral("View");
}

LibraryPrefs LibraryPrefs::fromSettings(const LibrarySettings &settings)
{
    const QJsonObject &raw = settings.raw();
    LibraryPrefs prefs;
    prefs.playbackMono = boolOr(raw, kPlaybackMonoKey, true);
    prefs.exportMono = boolOr(raw, kExportMonoKey, true);
    prefs.skimming = boolOr(raw, kSkimmingKey, true);
    const QJsonValue track = raw.value(key(kPreferredAudioTrackKey));
    // An unknown track name becomes Stereo, while a missing or non-string value leaves the
    // member's own default.
    if (track.isString())
        prefs.preferredAudioTrack = fromRaw<PreferredAudioTrack>(track.toString()).value_or(PreferredAudioTrack::Stereo);

    for (const Shelf shelf : allCases<Shelf>()) {
        if (const auto view = decodeView(raw.value(viewKey(shelf))))
            prefs.views[shelf] = *view;
    }

    // Looks stored under the keys of older versions, only for shelves that
    // have no look of their own.
    if (!prefs.views.count(Shelf::All)) {
        if (const auto view = decodeView(raw.value(key(kOldLibraryViewKey))))
            prefs.views[Shelf::All] = *view;
    }
    if (!prefs.views.count(Shelf::InProgress)) {
        if (const auto view = decodeView(raw.value(key(kOldInboxViewKey))))
            prefs.views[Shelf::InProgress] = *view;
    }
    const QJsonValue layout = raw.value(key(kOldBrowserLayoutKey));
    const QJsonValue columns = raw.value(key(kOldTableColumnsKey));
    // Runs last, so these two keys count only when neither the shelf's own key nor the older
    // library look gave a result. Either key alone is enough: with columns but no layout, the look
    // is a grid with those columns.
    if (!prefs.views.count(Shelf::All) && (!layout.isUndefined() || !columns.isUndefined())) {
        ViewState view;
        view.layout = layout.toString() == QLatin1String("table") ? BrowserLayout::Table : BrowserLayout::Grid;
        if (columns.isString())
            view.columns = columns.toString();
        prefs.views[Shelf::All] = view;
    }
    return prefs;
}

LibrarySettings::Changes LibraryPrefs::asSettings() const
{
    LibrarySettings::Changes changes;
    changes.insert(key(kPlaybackMonoKey), QJsonValue(playbackMono));
    changes.insert(key(kExportMonoKey), QJsonValue(exportMono));
    changes.insert(key(kSkimmingKey), QJsonValue(skimming));
    changes.insert(key(kPreferredAudioTrackKey), QJsonValue(rawValue(preferredAudioTrack)));
    for (const char *old : {kOldBrowserLayoutKey, kOldTableColumnsKey, kOldLibraryViewKey, kOldInboxViewKey})
        changes.insert(key(old), std::nullopt);
    for (const Shelf shelf : allCases<Shelf>()) {
        const auto it = views.find(shelf);
        // A shelf without a look is listed with nullopt instead of being left out, so the change
        // set names every shelf.
        changes.insert(viewKey(shelf), it == views.end() ? std::nullopt : std::optional<QJsonValue>(it->second.toJson()));
    }
    return changes;
}

ViewState LibraryPrefs::view(Shelf shelf) const
{
    const auto it = views.find(shelf);
    return it == views.end() ? ViewState::defaultState() : it->second;
}

void LibraryPrefs::updateView(Shelf shelf, const std::function<void(ViewState &)> &change)
{
    // Works on a copy of the effective look, so the first change to a shelf stores the default
    // look plus that change, and a change that throws leaves the map as it was.
    ViewState state = view(shelf);
    change(state);
    views[shelf] = std::move(state);
}

} // namespace frondel
