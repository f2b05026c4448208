#pragma once
// The drag formats of this application, used as QMimeData formats.
// - kItemIds: dragged clips, the UTF-8 text of a compact JSON array of clip
//   ids, beside the file URLs of the clips' originals.
// - kTagIds: dragged tag rows, a JSON array of 64-bit tag ids written without
//   spaces ("[1,2,3]"). Accepted only when the drag comes from this process:
//   other applications never see it, and a drop whose source is not one of
//   our widgets is refused.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace frondel::PasteboardTypes {

inline const QString kItemIds = QStringLiteral("com.marrowind.frondel.item-ids");
inline const QString kTagIds = QStringLiteral("com.marrowind.frondel.tag-ids");

// The kTagIds bytes of `ids`, in the given order. Any thread.
QByteArray tagIdsJson(const QList<qint64> &ids);
// The ids of kTagIds bytes: exactly a JSON array whose every element is a
// whole number that fits 64 bits; anything else (an object, a string, 1.5,
// 1e30, broken JSON) gives none. Any thread.
std::optional<QList<qint64>> tagIds(const QByteArray &json);

} // namespace frondel::PasteboardTypes
