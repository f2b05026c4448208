#pragma once
// PlayabilityProbe: whether a file is worth starting a player for: it opens
// as a local movie and its first moving-picture stream has a decoder that
// opens with the stream's parameters. It reads only the file's header and
// stream information, not the whole file.
//
// Any thread; blocking (file reads): call it off the GUI thread.
#include <QString>

namespace frondel::PlayabilityProbe {

// False for a missing, unreadable or unplayable file; never throws.
bool isPlayable(const QString &path);

} // namespace frondel::PlayabilityProbe
