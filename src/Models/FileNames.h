#pragma once
// Turning display names into names of files the system writes.
//
// Clip and highlight names are free text: they may hold "/", a NUL, start
// with a dot or be longer than a file system allows. Their display values
// (Highlight::exportFilename, MediaItem::exportFilename) stay as the user
// typed them; every writer of a file named after them passes the name
// through sanitizedFileName() first, so a name can never reach outside the
// chosen folder or hide the file.
#include <QString>

namespace frondel {

// One path component made from `name`: "/" and NUL become "-", leading dots
// are replaced by "-" (no hidden files, never "." or ".."), and the UTF-8
// form is cut to at most 255 bytes on a character boundary, keeping the
// extension (the part after the last dot) when it is short enough to keep.
// An empty result becomes "-".
QString sanitizedFileName(const QString &name);

// The path extension of a file name as the record rules use it: the part
// after the last dot, empty when there is none (or only a leading dot).
QString pathExtension(const QString &fileName);
// The file name without its path extension (and without that dot).
QString deletingPathExtension(const QString &fileName);

} // namespace frondel
