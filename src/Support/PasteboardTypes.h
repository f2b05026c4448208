#pragma once
// The drag formats of this application, used as QMimeData formats.
// - kItemIds: dragged clips, the UTF-8 text of a compact JSON array of clip
//   ids, beside the file URLs of the clips' originals.
// - kTagIds: dragged tag rows, a JSON array of 64-bit tag ids. Accepted only
//   when the drag comes from this process.
#include <QString>

namespace frondel::PasteboardTypes {

inline const QString kItemIds = QStringLiteral("com.marrowind.frondel.item-ids");
inline const QString kTagIds = QStringLiteral("com.marrowind.frondel.tag-ids");

} // namespace frondel::PasteboardTypes
