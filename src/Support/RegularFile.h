#pragma once
// Reading a whole file that a person or the library named: only a regular
// file is read, and a FIFO with no writer cannot hang the caller.

#include <QByteArray>
#include <QString>

#include <optional>

namespace frondel::files {

// The whole content of the regular file at `path`. With `maxSize` given, a
// file larger than that (or one that grows past it while being read) gives
// nullopt. Throws FileSystemError: Open when it cannot be opened, Read when
// reading fails, NotRegularFile (“<path>” is not a regular file.) for a
// folder, FIFO or device.
std::optional<QByteArray> readRegularFile(const QString &path, std::optional<qint64> maxSize = std::nullopt);

} // namespace frondel::files
