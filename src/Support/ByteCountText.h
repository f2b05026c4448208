#pragma once
// File sizes as people read them, in decimal units: "Zero KB", "512 bytes",
// "1 byte", "12 KB", "1.5 MB", "2.34 GB". Bytes and kilobytes are whole,
// megabytes carry one decimal, gigabytes and up two, and trailing zeros are
// dropped. The one size text of the application's tables, labels and facts.
// Any thread.
#include <QString>

namespace frondel::ByteCountText {

QString format(qint64 bytes);

} // namespace frondel::ByteCountText
