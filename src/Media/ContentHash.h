#pragma once
// The content hash that identifies a clip's file (the `fileHash` column):
// SHA-256 over
//   1. the file's size in bytes as a signed 64-bit little-endian integer
//      (8 zero bytes when the size is unknown), then
//   2. the first kContentHashPrefix bytes of the file (all of a smaller one),
// written as 64 lower-case hexadecimal digits. Two files of equal size whose
// first mebibyte is equal therefore have the same hash; that is the
// contract every stored hash relies on, so it must never change.
//
// Reads at most 1 MiB whatever the file's size. Any thread.
#include <QString>

namespace frondel {

inline constexpr qint64 kContentHashPrefix = 1 << 20;

// Throws FileSystemError when the file cannot be opened, its size read,
// its first bytes read, or when it is not a regular file (a FIFO would
// block the read, a folder has no content).
QString contentHash(const QString &path);

} // namespace frondel
