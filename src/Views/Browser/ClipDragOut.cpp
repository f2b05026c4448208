/*
 * Builds the data and the picture for dragging clips out, then runs the drag. start() gets the
 * data first, because the ids whose thumbnails are shown are read back from it. The grid model
 * supplies those thumbnails, and stackedImage() draws them as offset tiles.
 */
#include "Views/Browser/ClipDragOut.h"

#include "Browser/BrowserState.h"
#include "Browser/ClipDrag.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Common/TextStyle.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace frondel::ClipDragOut {

QImage stackedImage(const QList<QImage> &thumbnails)
{
    const int side = ClipDrag::kImageSide;
    const int step = ClipDrag::kImageStep;
    const int count = std::min<int>(int(thumbnails.size()), ClipDrag::kMaxImages);
    const int extra = step * std::max(0, count - 1);
    QImage image(side + extra, side + extra, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn last to first so the first lies on top.
    for (int k = count - 1; k >= 0; --k) {
        // With side 64, step 3 and four images, extra is 9: the first tile sits at (0, 9), bottom
        // left, and the last at (9, 0).
        const QRectF frame(step * k, extra - step * k, side, side);
        QPainterPath clip;
        clip.addRoundedRect(frame, 4, 4);
        painter.save();
        painter.setClipPath(clip);
        const QImage &thumbnail = thumbnails.at(k);
        if (thumbnail.isNull()) {
            painter.fillRect(frame, TextStyle::quaternary());
        } else {
            // Scaled to cover the tile, centred, with the overhang clipped: 160 × 90 becomes about
            // 114 × 64 and loses some 25 at each side.
            const QSizeF scaled = QSizeF(thumbnail.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(frame.center().x() - scaled.width() / 2, frame.center().y() - scaled.height() / 2,
                                     scaled.width(), scaled.height()),
                              thumbnail);
        }
        painter.restore();
    }
    return image;
}

void start(QWidget *source, BrowserState &browser, ClipGridModel &rows, const QString &pressedID)
{
    std::unique_ptr<QMimeData> data = ClipDrag::mimeData(browser, pressedID);
    if (!data)
        return;
    QList<QImage> thumbnails;
    for (const QString &id : ClipDrag::firstIDs(*data, ClipDrag::kMaxImages)) {
        const std::optional<int> row = rows.rowOf(id);
        // A clip without a row still adds a null image, so it keeps its tile in the stack.
        thumbnails.append(row ? rows.data(rows.index(*row), ClipGridModel::ThumbnailRole).value<QImage>() : QImage());
    }
    const QImage image = stackedImage(thumbnails);
    auto *drag = new QDrag(source);
    // The drag takes ownership of the data, hence release().
    drag->setMimeData(data.release());
    drag->setPixmap(QPixmap::fromImage(image));
    // The centre of the first tile, measured from the bottom because extra images add height above
    // it.
    drag->setHotSpot(QPoint(ClipDrag::kImageSide / 2, image.height() - ClipDrag::kImageSide / 2));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace frondel::ClipDragOut
