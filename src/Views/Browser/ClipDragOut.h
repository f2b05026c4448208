#pragma once
// ClipDragOut: starts the drag of clips out of the grid or the table, with
// the data ClipDrag builds (the original files and the clip ids, in list
// order) and an image of up to four stacked 64 × 64 thumbnails. Copy is the
// only action offered: a drop never moves an original.
//
// GUI thread only; runs the drag's event loop.
#include <QImage>
#include <QList>
#include <QString>

class QWidget;

namespace frondel {

class BrowserState;
class ClipGridModel;

namespace ClipDragOut {

// The drag image of these thumbnails (null ones drawn as plain tiles):
// the first centred on the hot spot, each next 3 px right and up, from the
// fourth on all at the last offset.
QImage stackedImage(const QList<QImage> &thumbnails);
// Starts the drag for a press on `pressedID`; nothing without a library or
// a listed clip.
void start(QWidget *source, BrowserState &browser, ClipGridModel &rows, const QString &pressedID);

} // namespace ClipDragOut
} // namespace frondel
