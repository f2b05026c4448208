#include "Support/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel {

namespace {

// The user's Trash folder, made when missing; none when it cannot be a
// folder.
std::optional<QString> homeTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return std::nullopt;
    const QString trash = dataHome + QStringLiteral("/Trash");
    const QFileInfo trashInfo(trash);
    if (trashInfo.exists() || trashInfo.isSymLink()) {
        if (!trashInfo.isDir())
            return std::nullopt;
    } else if (!QDir(dataHome).mkdir(QStringLiteral("Trash"))
               || !QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ExeOwner)) {
        return std::nullopt;
    }
    return trash;
}

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `folder` a folder of its own (not a link), made with the owner's rights only
// when missing.
bool ownFolder(const QByteArray &folder)
{
    return isFolder(folder) || (::mkdir(folder.constData(), 0700) == 0 && isFolder(folder));
}

} // namespace

bool moveToTrash(const QString &path, QString *pathInTrash)
{
    if (!homeTrash())
        return false;
    return QFile::moveToTrash(path, pathInTrash);
}

TrashMover::TrashMover()
{
    const std::optional<QString> trash = homeTrash();
    if (!trash)
        return;
    const QByteArray folder = QFile::encodeName(*trash);
    struct stat st;
    if (!ownFolder(folder + "/files") || !ownFolder(folder + "/info") || ::stat(folder.constData(), &st) != 0)
        return;
    m_trash = trash;
    m_device = st.st_dev;
}

bool TrashMover::move(const QString &path)
{
    const QFileInfo source(path);
    const QString absolute = source.absoluteFilePath();
    const QByteArray from = QFile::encodeName(absolute);
    struct stat st;
    if (!m_trash || source.fileName().isEmpty() || ::lstat(from.constData(), &st) != 0 || st.st_dev != m_device)
        return moveToTrash(path);

    const QByteArray folder = QFile::encodeName(*m_trash);
    const QString name = source.fileName();
    const QByteArray description = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/")
                                   + "\nDeletionDate="
                                   + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8()
                                   + "\n";
    // The first name that neither files/ nor info/ holds: the item's own,
    // then with a number; the description's file is made only if it is new.
    int &suffix = m_lastSuffix[name];
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray trashed =
            QFile::encodeName(suffix == 0 ? name : name + u'.' + QString::number(suffix));
        const QByteArray into = folder + "/files/" + trashed;
        const QByteArray info = folder + "/info/" + trashed + ".trashinfo";
        struct stat taken;
        if (::lstat(into.constData(), &taken) == 0) {
            ++suffix;
            continue;
        }
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno != EEXIST)
                return moveToTrash(path);
            ++suffix;
            continue;
        }
        QFile written;
        if (!written.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
            ::close(fd);
        const bool described =
            written.isOpen() && written.write(description) == description.size() && written.flush();
        written.close();
        if (described && std::rename(from.constData(), into.constData()) == 0)
            return true;
        ::unlink(info.constData());
        return moveToTrash(path);
    }
    return moveToTrash(path);
}

} // namespace frondel
