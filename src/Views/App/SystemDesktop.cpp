#include "Views/App/SystemDesktop.h"

#include "Views/App/GioApplications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace frondel {

namespace {

// With the desktop's application for folders, through GIO as every other
// opening: Qt's own opener warns on the terminal when it finds no launcher.
void openContainingFolder(const QString &path) { GioApplications::openDefault(QFileInfo(path).absolutePath()); }

} // namespace

void SystemDesktop::revealInFileManager(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous, so a file manager that is slow to start never blocks
    // the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher *w) {
        if (QDBusPendingReply<>(*w).isError())
            openContainingFolder(path);
        w->deleteLater();
    });
}

void SystemDesktop::open(const QString &path) { GioApplications::openDefault(path); }

std::optional<Desktop::Application> SystemDesktop::defaultApplication(const QString &path) const
{
    return GioApplications::defaultFor(path);
}

QList<Desktop::Application> SystemDesktop::applications(const QString &path) const
{
    return GioApplications::allFor(path);
}

void SystemDesktop::openWith(const QString &path, const QString &applicationID)
{
    GioApplications::launch(path, applicationID);
}

} // namespace frondel
