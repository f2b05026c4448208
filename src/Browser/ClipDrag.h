#pragma once
// ClipDrag: what a drag of clips out of the grid or the table carries, the
// same for both: the original files of the dragged clips as text/uri-list
// and their ids as PasteboardTypes::kItemIds (a compact JSON array), both
// in the browser's list order.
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

class QMimeData;

namespace frondel {

class BrowserState;
struct LibraryEntry;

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
QStringList draggedIDs(const QList<LibraryEntry> &items, const QSet<QString> &selected, const QString &pressedID);
// The compact JSON array of `ids` ("[\"A\",\"B\"]"); "[]" when it cannot be
// written.
QByteArray idsJson(const QStringList &ids);

// The drag's data for a press on `pressedID`, or nothing when no library is
// open or nothing is listed to drag.
std::unique_ptr<QMimeData> mimeData(const BrowserState &browser, const QString &pressedID);

} // namespace ClipDrag
} // namespace frondel
