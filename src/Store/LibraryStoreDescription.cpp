// The library's description and the clips that tagging would still describe.

#include "Store/LibraryStore.h"

#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Library/LibrarySettings.h"

namespace frondel {

QString LibraryStore::libraryDescription() const
{
    assertGuiThread();
    if (m_library) {
        if (const auto about = LibrarySettings::load(m_library->rootPath()).libraryAbout())
            return *about;
    }
    return QString::fromUtf8(LibrarySettings::kDefaultDescription);
}

void LibraryStore::setLibraryDescription(const QString &text)
{
    assertGuiThread();
    if (!m_library)
        return;
    const QString trimmed = text.trimmed();
    LibrarySettings::Changes changes;
    if (trimmed.isEmpty() || trimmed == QString::fromUtf8(LibrarySettings::kDefaultDescription))
        changes.insert(QString::fromUtf8(LibrarySettings::kLibraryDescriptionKey), std::nullopt);
    else
        changes.insert(QString::fromUtf8(LibrarySettings::kLibraryDescriptionKey), QJsonValue(trimmed));
    // An unreadable settings file is left as the user wrote it; the
    // description then stays what it was.
    LibrarySettings::merge(changes, m_library->rootPath());
}

QSet<QString> LibraryStore::untaggedClipIDs() const
{
    assertGuiThread();
    if (!m_library)
        return {};
    try {
        return m_library->database()->read([](Connection &c) {
            return c.prepare(QStringLiteral(
                                 "SELECT id FROM mediaItem WHERE description = '' AND aiState IS NULL AND status <> 'archive'"))
                .textSet();
        });
    } catch (...) {
        return {};
    }
}

} // namespace frondel
