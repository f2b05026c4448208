#pragma once
// ClipCardDelegate: paints one clip card of the grid from the rows of a
// ClipGridModel: the thumbnail filling a square with rounded corners, the
// darkened band along its bottom with the highlight strip, title row,
// description and pills, the selection outline, the aspect mark and the
// status pills. Geometry comes from layoutClipCard(); this class only
// draws it and answers tooltips from the same geometry.
//
// paint() reads the model's roles and nothing else: no file, no query. A
// thumbnail that is not decoded yet is drawn as a spinner (the model has
// already asked for it); a card that holds a spinner is listed by
// takeAnimatedRects() so its view can repaint it a moment later.
//
// Scaled thumbnails are kept in a small pixmap cache (by image and size),
// so a scroll frame does not scale the same picture again. A card drawn
// whole is kept as a picture by clip id, with what it was drawn from (the
// card's content, its thumbnail, size, pixel ratio and colours): a repaint
// of a card that did not change copies the picture, and a card that changed
// is drawn again. Cards with a spinner are drawn every time. The pictures
// kept cover about three times the area painted into. The rounded
// corners are drawn from one small picture of a corner kept per colour and
// pixel ratio, and the aspect mark's strokes are kept by the mark's size:
// neither depends on anything else of a card.
//
// GUI thread only.
#include "Views/Browser/ClipCardLayout.h"
#include "Views/Browser/ClipGridModel.h"

#include <QCache>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <array>

namespace frondel {

class ClipCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Nominal card width; the view stretches cards to its columns.
    static constexpr int kNominalSize = 280;
    static constexpr qint64 kScaledCacheCost = 48 * 1024 * 1024;

    explicit ClipCardDelegate(QObject *parent = nullptr);
    // `metrics` and `fitter` are borrowed and must outlive the delegate.
    ClipCardDelegate(const CardFontMetrics &metrics, PillFitter &fitter, QObject *parent = nullptr);

    // The card of a model row, as laid out in `rect`.
    ClipCardContent contentOf(const QModelIndex &index) const;
    ClipCardLayout layoutOf(const QModelIndex &index, const QRectF &rect) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Everything of the card that lies over its thumbnail (info band,
    // corners, selection, badges, status pills), for a hover preview that
    // shows video in the thumbnail's place.
    void paintOverThumbnail(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The tooltip at `point` of a card laid out as `layout` (empty: none).
    static QString toolTipAt(const ClipCardLayout &layout, const QPointF &point);

    // Forgets the scaled thumbnails and the cards drawn (they are made
    // again as cards are painted).
    void dropScaledPictures()
    {
        m_scaled.clear();
        m_cards.clear();
    }

    // The rectangles painted with a spinner since the last call.
    QList<QRect> takeAnimatedRects();

private:
    // A card as drawn, and what it was drawn from.
    struct CardPicture
    {
        ClipCardContent content;
        qint64 thumbnailKey = 0; // QImage::cacheKey(), 0 for none
        int thumbnailState = 0;
        QSize pixels;
        QColor base, highlight, accent;
        QPixmap picture;
    };

    // The card drawn directly onto `painter`.
    void paintCard(QPainter &painter, const QStyleOptionViewItem &option, const ClipCardContent &content,
                   const QImage &thumbnail, ClipGridModel::ThumbnailState state) const;
    void paintThumbnail(QPainter &painter, const QRectF &rect, const QImage &image,
                        ClipGridModel::ThumbnailState state) const;
    // The layers over the thumbnail.
    void paintLayers(QPainter &painter, const QStyleOptionViewItem &option, const ClipCardLayout &layout,
                     const ClipCardContent &content) const;
    void paintInfo(QPainter &painter, const ClipCardLayout &layout, const ClipCardContent &content) const;
    void paintCorners(QPainter &painter, const ClipCardLayout &layout, const QStyleOptionViewItem &option,
                      bool isSelected) const;
    qreal spinnerPhase() const;

    // The four corners outside a card's rounded outline, as quarters of one
    // picture (2 × radius square, device pixels) in `color`.
    const QPixmap &cornersIn(const QColor &color, qreal pixelRatio) const;
    // The aspect mark's three strokes (widest first), for a mark at (0, 0).
    const std::array<QPainterPath, 3> &aspectStrokesOf(const QSizeF &badge) const;

    const CardFontMetrics &m_metrics;
    PillFitter &m_fitter;
    mutable QCache<QString, QPixmap> m_scaled;
    mutable QCache<QString, CardPicture> m_cards; // by clip id; cost in bytes
    mutable QList<QRect> m_animated;
    mutable QPixmap m_corners;                                          // see cornersIn()
    mutable QColor m_cornersColor;
    mutable QHash<quint64, std::array<QPainterPath, 3>> m_aspectStrokes; // by the mark's size
};

} // namespace frondel
