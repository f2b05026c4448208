#include "Support/AppSettings.h"

#include "Support/AppDefaults.h"
#include "Support/AppEvents.h"

#include <QCoreApplication>
#include <QThread>

namespace frondel {

namespace {

struct State
{
    std::optional<QString> root;
    LibraryPrefs current;
};

State &state()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "AppSettings", "GUI thread only");
    static State s;
    return s;
}

// A Boolean from the user defaults. QSettings' INI file keeps no types, so a
// Boolean written by an earlier run reads back as the text "true" or
// "false"; both forms count, anything else does not.
std::optional<bool> oldBool(const char *key)
{
    const QString name = QString::fromLatin1(key);
    if (!AppDefaults::contains(name))
        return std::nullopt;
    const QVariant value = AppDefaults::value(name);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

} // namespace

const std::optional<QString> &AppSettings::libraryRoot()
{
    return state().root;
}

const LibraryPrefs &AppSettings::current()
{
    return state().current;
}

void AppSettings::load(const std::optional<QString> &root)
{
    State &s = state();
    s.root = root;
    if (!root) {
        s.current = LibraryPrefs();
        return;
    }

    const LibrarySettings settings = LibrarySettings::load(*root);
    LibraryPrefs prefs = LibraryPrefs::fromSettings(settings);

    // Copy the older user-defaults preferences the library lacks. A key of
    // the library counts as present whatever its value's type.
    LibrarySettings::Changes copied;
    auto lacks = [&](const char *key) { return !settings.raw().contains(QString::fromLatin1(key)); };
    auto copyBool = [&](const char *libraryKey, const char *oldKey, bool &field) {
        if (!lacks(libraryKey))
            return;
        if (const auto value = oldBool(oldKey)) {
            field = *value;
            copied.insert(QString::fromLatin1(libraryKey), QJsonValue(*value));
        }
    };
    copyBool(LibraryPrefs::kPlaybackMonoKey, kOldPlaybackMonoKey, prefs.playbackMono);
    copyBool(LibraryPrefs::kExportMonoKey, kOldExportMonoKey, prefs.exportMono);
    if (lacks(LibraryPrefs::kPreferredAudioTrackKey)) {
        const auto text = AppDefaults::string(QString::fromLatin1(kOldPreferredTrackKey));
        if (const auto track = text ? fromRaw<PreferredAudioTrack>(*text) : std::nullopt) {
            prefs.preferredAudioTrack = *track;
            copied.insert(QString::fromLatin1(LibraryPrefs::kPreferredAudioTrackKey), QJsonValue(*text));
        }
    }
    copyBool(LibraryPrefs::kSkimmingKey, kOldSkimmingKey, prefs.skimming);

    if (!copied.isEmpty()) {
        // Best effort: the copied values apply in memory either way, and the
        // next load tries the copy again.
        LibrarySettings::merge(copied, *root);
    }
    s.current = std::move(prefs);
}

void AppSettings::update(const std::function<void(LibraryPrefs &)> &change)
{
    State &s = state();
    LibraryPrefs next = s.current;
    change(next);
    if (next == s.current)
        return;
    s.current = std::move(next);
    if (s.root) {
        // Best effort: the new value applies in memory and the notice goes
        // out even when the file cannot be written (or is unreadable and so
        // left alone).
        LibrarySettings::merge(s.current.asSettings(), *s.root);
    }
    emit AppEvents::shared().libraryPrefsChanged();
}

} // namespace frondel
