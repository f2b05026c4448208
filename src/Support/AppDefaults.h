#pragma once
// The application's own user defaults: one QSettings store (organization
// "marrowind", application "Frondel"; on Linux the file
// $XDG_CONFIG_HOME/marrowind/Frondel.conf). Every user-defaults key of the
// system is read and written through this class, so the store, its keys and
// the list quirk below live in one place.
//
// Qt 6.4 with the INI file reads a stored empty list back as an invalid value
// and a one-item list as a plain string, and loses the type of every scalar
// (a stored number reads back as text). Lists are therefore read through
// stringList(), which accepts all three forms, and "holds no value" is asked
// with contains(), never by testing the value.
//
// Reads and writes never fail: a value that cannot be stored is dropped by
// QSettings. The file is read once, at its first use; from then on reads
// are answered from memory. A write is held in memory at once, so every read
// in this process sees it from the call on, and a worker thread writes it to
// the file and syncs it (writes close together share one sync): the GUI
// thread never waits for the disk, nor for the worker while it holds the
// file (QSettings makes every reader of a file wait while it writes and
// syncs it). flush() waits until every write made so far is
// on disk; the application's end does it, and so should anything that hands
// the file to another process.
//
// Every write through this class is announced by changes().keyChanged(key)
// after it is stored, so a window can follow a key that is written
// elsewhere (the settings tab). Writes made by another process are not seen.
//
// Threads: GUI thread (QSettings itself is reentrant, but the keys belong to
// GUI-thread state); the sync runs on its own worker.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace frondel {

// The change notice of the user defaults: one process-wide object.
class AppDefaultsChanges final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // `key` was written or removed through AppDefaults (even to an equal
    // value).
    void keyChanged(const QString &key);
};

class AppDefaults
{
public:
    static constexpr const char *kOrganization = "marrowind";
    static constexpr const char *kApplication = "Frondel";

    // Keys kept here; the table of owners lives with each user of a key.
    static constexpr const char *kLibraryPathKey = "Frondel.libraryPath";
    static constexpr const char *kRecentLibrariesKey = "Frondel.recentLibraries";
    // Where the choosers of Panels::Place start (Panels::startFolder).
    static constexpr const char *kExportFolderKey = "Frondel.exportFolder";
    static constexpr const char *kPropertiesFolderKey = "Frondel.propertiesFolder";

    AppDefaults() = delete;

    // True when the key holds any value, an empty list included.
    static bool contains(const QString &key);
    // The stored value, or `fallback` when the key holds none. Scalars read
    // back from the file as text (see above).
    static QVariant value(const QString &key, const QVariant &fallback = {});
    // The stored text, or nullopt when the key holds no value or a value that
    // is not text (a list of two or more items, for instance).
    static std::optional<QString> string(const QString &key);
    // The stored list of texts. A missing key, or a value that is not a list
    // of texts, reads as an empty list. An empty list and a one-item list
    // read back correctly after a restart.
    static QStringList stringList(const QString &key);

    static void setValue(const QString &key, const QVariant &value);
    static void setStringList(const QString &key, const QStringList &list);
    static void remove(const QString &key);

    // Returns once every write made before the call is in its file and
    // synced. Any thread.
    static void flush();

    // The file the store lives in (for diagnostics and tests).
    static QString fileName();

    // The notice of every write and removal above.
    static AppDefaultsChanges &changes();
};

} // namespace frondel
