/*
 * Builds an error from an errno value, filling every placeholder in one arg() call so that a "%3"
 * inside a path stays literal.
 */
#include "Support/FileSystemError.h"

#include <cstring>

namespace frondel {

FileSystemError FileSystemError::fromErrno(Kind kind, const QString &what, const QString &path, int errorNumber)
{
    return FileSystemError(kind,
                           QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errorNumber))),
                           errorNumber);
}

} // namespace frondel
