/*
 * Readies the data folder and its Trash folder before handing the item to Qt; a failure in either
 * step returns false with the item untouched.
 */
#include "Support/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace frondel {

bool moveToTrash(const QString &path, QString *pathInTrash)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return false;
    const QString trash = dataHome + QStringLiteral("/Trash");
    const QFileInfo trashInfo(trash);
    // exists() follows links, so a dangling link needs isSymLink() to land here, where isDir()
    // refuses it; a link to a folder passes.
    if (trashInfo.exists() || trashInfo.isSymLink()) {
        if (!trashInfo.isDir())
            return false;
    } else if (!QDir(dataHome).mkdir(QStringLiteral("Trash"))
               || !QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ExeOwner)) {
        return false;
    }
    return QFile::moveToTrash(path, pathInTrash);
}

} // namespace frondel
