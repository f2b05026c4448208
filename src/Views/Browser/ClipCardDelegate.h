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
// so a scroll frame does not scale the same picture again.
//
// GUI thread only.
#include "Views/Browser/ClipCardLayout.h"

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>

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

    // Forgets the scaled pictures (they are rebuilt as cards are painted).
    void dropScaledPictures() { m_scaled.clear(); }

    // The rectangles painted with a spinner since the last call.
    QList<QRect> takeAnimatedRects();

private:
    void paintThumbnail(QPainter &painter, const QRectF &rect, const QModelIndex &index) const;
    // The layers over the thumbnail.
    void paintLayers(QPainter &painter, const QStyleOptionViewItem &option, const ClipCardLayout &layout,
                     const ClipCardContent &content) const;
    void paintInfo(QPainter &painter, const ClipCardLayout &layout, const ClipCardContent &content) const;
    void paintCorners(QPainter &painter, const ClipCardLayout &layout, const QStyleOptionViewItem &option,
                      bool isSelected) const;
    qreal spinnerPhase() const;

    const CardFontMetrics &m_metrics;
    PillFitter &m_fitter;
    mutable QCache<QString, QPixmap> m_scaled;
    mutable QList<QRect> m_animated;
};

} // namespace frondel
