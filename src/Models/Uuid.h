#pragma once
#include <QString>

namespace frondel {

// A new identity for a clip or highlight: a random UUID in its standard
// 36-character upper-case form, as stored in mediaItem.id and highlight.id.
QString makeRecordId();

} // namespace frondel
