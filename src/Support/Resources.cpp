/*
 * Joins file names to the first folder that qualifies. A folder from the environment is taken
 * without a check that it exists, so the fallbacks are reached only when the variable is unset or
 * empty.
 */
#include "Support/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace frondel {

QString resourcesFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("FRONDEL_RESOURCES");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    const QString executableDir = QCoreApplication::applicationDirPath();
    // An executable in /opt/app/bin gives /opt/app/share/frondel.
    const QString shared = QDir::cleanPath(executableDir + QStringLiteral("/../share/frondel"));
    if (QFileInfo(shared).isDir())
        return shared;
    return executableDir;
}

QString resourcePath(const QString &fileName)
{
    return resourcesFolder() + QLatin1Char('/') + fileName;
}

} // namespace frondel
