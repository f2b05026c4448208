#pragma once
// ClipDrag: what a drag of clips out of the grid or the table carries, the
// same for both: the original files of the dragged clips as text/uri-list
// and their ids as PasteboardTypes::kItemIds (a compact JSON array), both
// in the browser's list order. This is the one writer and the one reader of
// that format: the drag out writes it, the sidebar's rows read it.
//
// The dragged clips are the whole selection when it holds the pressed clip,
// else the pressed clip alone; dragging never changes the selection. Clips
// the browser no longer lists are not dragged, and a clip whose stored path
// leaves originals/ gives no file (BrowserState::urls).
//
// GUI thread only (reads a browser state); the pieces below it are pure.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QMimeData;

namespace frondel {

class BrowserState;
struct LibraryEntry;
class EntryList;

namespace ClipDrag {

// How far (in device-independent pixels) the pointer must move after the
// press before a drag starts: squared distance at least 16.
constexpr int kThreshold = 4;
bool passesThreshold(int dx, int dy);

// At most this many thumbnails are stacked in the drag image, each 3 px
// right and up from the one before.
constexpr int kMaxImages = 4;
constexpr int kImageSide = 64;
constexpr int kImageStep = 3;

// The ids a press on `pressedID` drags, in the order of `items`.
QStringList draggedIDs(const EntryList &items, const QSet<QString> &selected, const QString &pressedID);
// The compact JSON array of `ids` ("[\"A\",\"B\"]"); "[]" when it cannot be
// written.
QByteArray idsJson(const QStringList &ids);

// The ids a drop carries, read at once from `data`: the ids of a drag made
// by mimeData() as they are (non-empty); from other data only a non-empty JSON
// array whose elements are all strings, at most kMaxIdsBytes long, is
// taken; anything else (no such format, not JSON, another shape, an empty
// array, a non-string element, too large) gives none, so the drop is
// refused. Duplicates are kept; callers take a set. The ids are not checked
// against any library. Any thread (pure).
constexpr qsizetype kMaxIdsBytes = 8 * 1024 * 1024;
std::optional<QStringList> readIDs(const QMimeData &data);
// Whether readIDs() would give ids, without making their list for a drag
// of mimeData() (asked at every move of the pointer over a target).
bool carriesIDs(const QMimeData &data);
// At most the first `count` of the ids readIDs() gives (none when it gives
// none).
QStringList firstIDs(const QMimeData &data, qsizetype count);
// The same ids as a set, as a drop takes them. For a drag of every listed
// clip it is a share of the browser's selection, so a drop of a whole
// library's clips builds no set on the GUI thread.
std::optional<QSet<QString>> readIDSet(const QMimeData &data);
std::optional<QStringList> parseIDs(const QByteArray &json);

// The drag's data for a press on `pressedID`, or nothing when no library is
// open or nothing is listed to drag. Its files and JSON array are written
// the first time a target reads them, from the browser as it is then (none
// once it is gone): a whole library's files take the GUI thread tenths of a
// second to write, and a drop on a sidebar row never reads them.
std::unique_ptr<QMimeData> mimeData(const BrowserState &browser, const QString &pressedID);

} // namespace ClipDrag
} // namespace frondel
