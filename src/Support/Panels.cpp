/*
 * Keeps one process-wide pointer to the installed panels and, for each place, one folder in the
 * user defaults. startFolder() reads that folder through rememberedFolder(), which checks it
 * against the disk on each call, so a folder that has gone is passed over but stays in the
 * defaults and counts again once it is back.
 */
#include "Support/Panels.h"

#include "Support/AppDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace frondel {

namespace {

// Answers like a cancelled panel: used before the application installs its
// panels, and by core tests that reach a panel unintentionally.
class CancellingPanels final : public Panels
{
public:
    QStringList runOpenPanel(const OpenPanel &, QObject *) override { return {}; }
};

// Borrowed: install(nullptr) has to come before the installed object is destroyed, since shared()
// dereferences this pointer.
Panels *g_installed = nullptr;

} // namespace

Panels &Panels::shared()
{
    static CancellingPanels cancelling;
    return g_installed ? *g_installed : cancelling;
}

void Panels::install(Panels *panels) { g_installed = panels; }

namespace {

QString keyOf(Panels::Place place)
{
    switch (place) {
    case Panels::Place::ExportedClips:
        return QString::fromLatin1(AppDefaults::kExportFolderKey);
    case Panels::Place::PropertySchema:
        return QString::fromLatin1(AppDefaults::kPropertiesFolderKey);
    }
    return {};
}

} // namespace

std::optional<QString> Panels::rememberedFolder(Place place)
{
    const std::optional<QString> folder = AppDefaults::string(keyOf(place));
    if (!folder || folder->isEmpty() || !QFileInfo(*folder).isDir())
        return std::nullopt;
    return folder;
}

QString Panels::startFolder(Place place)
{
    if (const std::optional<QString> folder = rememberedFolder(place))
        return *folder;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return videos;
    return QDir::homePath();
}

void Panels::rememberFolder(Place place, const QString &folder)
{
    // Stored absolute and cleaned, so it names the same folder whatever the working directory is
    // later: "out/../clips" given in /home/a is kept as /home/a/clips. An empty folder leaves the
    // earlier one remembered.
    if (!folder.isEmpty())
        AppDefaults::setValue(keyOf(place), QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

} // namespace frondel
