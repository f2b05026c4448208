/*
 * Paints clip cards in layers, from model roles gathered into a ClipCardContent and from boxes
 * placed by layoutClipCard(). paint() keeps finished still cards as pictures under their item id
 * and reuses one only while everything it compares is unchanged. A spinning card is drawn anew
 * each time, and its rectangle is collected until takeAnimatedRects() hands it over. Scaled
 * thumbnails, the corner mask and the aspect outlines have caches of their own, so the const paint
 * methods do change shared state. Tooltips are found by laying the card out again and testing the
 * point against its boxes.
 */
#include "Views/Browser/ClipCardDelegate.h"

#include "Support/Theme.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Common/SymbolGlyphs.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace frondel {

namespace {

QColor white(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor black(qreal opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

// The radius is half the shorter side: a box of 40 by 16 gets ends of radius 8, and a square one
// becomes a circle.
void fillCapsule(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    painter.drawRoundedRect(rect, radius, radius);
}

} // namespace

ClipCardDelegate::ClipCardDelegate(QObject *parent)
    : ClipCardDelegate(CardFontMetrics::shared(), PillFitter::shared(), parent)
{
}

// The card cache starts with a cost limit of 0 and so can hold nothing until paint() raises the
// limit to suit the device it paints into.
ClipCardDelegate::ClipCardDelegate(const CardFontMetrics &metrics, PillFitter &fitter, QObject *parent)
    : QStyledItemDelegate(parent), m_metrics(metrics), m_fitter(fitter), m_scaled(kScaledCacheCost), m_cards(0)
{
}

// Collects everything the card shows apart from the thumbnail. paint() compares this content to
// decide whether a kept picture still fits, so anything new on a card has to be included here or
// compared there.
ClipCardContent ClipCardDelegate::contentOf(const QModelIndex &index) const
{
    const LibraryEntry entry = index.data(ClipGridModel::EntryRole).value<LibraryEntry>();
    return ClipCardContent::of(entry, index.data(ClipGridModel::DescriptionRole).toString(),
                               index.data(ClipGridModel::PillsRole).value<QList<TagPill>>(),
                               index.data(ClipGridModel::RatingRole).toLongLong(),
                               ScaleSymbol(index.data(ClipGridModel::RatingSymbolRole).toInt()),
                               index.data(ClipGridModel::IsSelectedRole).toBool());
}

ClipCardLayout ClipCardDelegate::layoutOf(const QModelIndex &index, const QRectF &rect) const
{
    return layoutClipCard(contentOf(index), rect, m_metrics, m_fitter);
}

// The same square for every index. Painting takes its size from option.rect and not from this
// hint.
QSize ClipCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(kNominalSize, kNominalSize);
}

// The fraction of the current second that has passed, so 250 ms into it gives 0.25. Reading the
// clock instead of counting frames keeps spinners in step and at one turn a second, however often
// they are repainted.
qreal ClipCardDelegate::spinnerPhase() const
{
    return qreal(QDateTime::currentMSecsSinceEpoch() % 1000) / 1000.0;
}

// Leaves the list empty for the next round of painting. Painting only appends, so a card with both
// a loading arc and a spinning pill appears twice.
QList<QRect> ClipCardDelegate::takeAnimatedRects()
{
    return std::exchange(m_animated, {});
}

void ClipCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ClipCardContent content = contentOf(index);
    const QString id = index.data(ClipGridModel::IdRole).toString();
    // The picture first: asking for it starts its decoding.
    const QImage thumbnail = index.data(ClipGridModel::ThumbnailRole).value<QImage>();
    const auto state = ClipGridModel::ThumbnailState(index.data(ClipGridModel::ThumbnailStateRole).toInt());
    // A missing picture alone does not count as spinning: a failed thumbnail shows a still mark,
    // and that card can be kept.
    const bool spinning = (thumbnail.isNull() && state == ClipGridModel::ThumbnailState::Loading)
        || std::any_of(content.statusPills.cbegin(), content.statusPills.cend(),
                       [](const StatusPill::Pill &pill) { return pill.spinning; });
    QPaintDevice *device = painter->device();
    // Such cards bypass the cache: without an id there is no key, a spinner looks different in
    // each frame, and without a device there is no pixel ratio.
    if (id.isEmpty() || spinning || !device) {
        paintCard(*painter, option, content, thumbnail, state);
        return;
    }

    // The card covers a square as wide as its cell, on whole pixels.
    const qreal ratio = device->devicePixelRatioF();
    const QRectF card(QPointF(option.rect.topLeft()), QSizeF(option.rect.width(), option.rect.width()));
    CardPicture drawn;
    drawn.content = content;
    // The key changes whenever the image's contents do, so comparing it replaces comparing pixels.
    drawn.thumbnailKey = thumbnail.cacheKey();
    drawn.thumbnailState = int(state);
    // Rounded up so a partly covered pixel is included: a width of 181 at ratio 1.25 is 226.25 and
    // becomes 227.
    drawn.pixels = QSize(int(std::ceil(card.width() * ratio)), int(std::ceil(card.height() * ratio)));
    drawn.base = option.palette.color(QPalette::Base);
    drawn.highlight = option.palette.color(QPalette::Highlight);
    drawn.accent = Theme::highlight();
    // Each input the picture was drawn from is compared. A further input that affects the look
    // must join both CardPicture and this test, or an outdated picture would stay on screen.
    if (const CardPicture *kept = m_cards.object(id);
        kept && kept->content == drawn.content && kept->thumbnailKey == drawn.thumbnailKey
        && kept->thumbnailState == drawn.thumbnailState && kept->pixels == drawn.pixels
        && qFuzzyCompare(kept->picture.devicePixelRatio(), ratio) && kept->base == drawn.base
        && kept->highlight == drawn.highlight && kept->accent == drawn.accent) {
        painter->drawPixmap(card.topLeft(), kept->picture);
        return;
    }

    // Drawn on the view's background, which lies under every card, so the
    // picture is opaque and copies without blending.
    QImage image(drawn.pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(drawn.base);
    {
        // The scope ends this painter before the image is moved from, which must not happen while
        // a painter is active on it.
        QPainter cardPainter(&image);
        cardPainter.setRenderHints(painter->renderHints());
        // Option and layout keep the view's coordinates; the shift brings a card at (200, 400) to
        // the image's origin.
        cardPainter.translate(-card.topLeft());
        paintCard(cardPainter, option, content, thumbnail, state);
    }
    drawn.picture = QPixmap::fromImage(std::move(image));
    // Drawn before the insert, which moves the picture away, and because the cache deletes an
    // object at once if it costs more than the limit.
    painter->drawPixmap(card.topLeft(), drawn.picture);

    // Room for about three times what is painted into (a window's
    // viewport): a screenful of cards and those a scroll brings next.
    const qint64 area = qint64(device->width() * ratio) * qint64(device->height() * ratio) * 4;
    // The limit only ever rises, so painting into a smaller device does not throw pictures out.
    // Costs are bytes at four per pixel: a device of 1000 by 800 at ratio 1 has 3,200,000, which
    // makes the limit at least 9,600,000.
    m_cards.setMaxCost(std::max<qint64>(m_cards.maxCost(), 3 * area));
    const qint64 cost = qint64(drawn.pixels.width()) * drawn.pixels.height() * 4;
    // The cache owns the new object. Inserting under an id it already holds replaces the older
    // picture, so a clip has at most one.
    m_cards.insert(id, new CardPicture(std::move(drawn)), std::max<qint64>(1, cost));
}

// Draws the complete card directly. The thumbnail has to come first, since the layers darken it
// and cover its corners; save and restore limit the clip to this first step.
void ClipCardDelegate::paintCard(QPainter &painter, const QStyleOptionViewItem &option, const ClipCardContent &content,
                                 const QImage &thumbnail, ClipGridModel::ThumbnailState state) const
{
    const ClipCardLayout layout = layoutClipCard(content, QRectF(option.rect), m_metrics, m_fitter);
    painter.save();
    painter.setClipRect(layout.card);
    paintThumbnail(painter, layout.card, thumbnail, state);
    painter.restore();
    paintLayers(painter, option, layout, content);
}

// Draws all but the thumbnail, so whatever already lies in the card's area shows in its place.
// This skips the picture cache, but spinning pills are still reported through m_animated.
void ClipCardDelegate::paintOverThumbnail(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    const ClipCardContent content = contentOf(index);
    paintLayers(*painter, option, layoutClipCard(content, QRectF(option.rect), m_metrics, m_fitter), content);
}

// The order makes the card: the corners are covered after the info so that its gradient is rounded
// off too, and the status pills come last, above the selection frame.
void ClipCardDelegate::paintLayers(QPainter &p, const QStyleOptionViewItem &option, const ClipCardLayout &layout,
                                   const ClipCardContent &content) const
{
    QPainter *painter = &p;
    painter->save();
    painter->setClipRect(layout.card);
    paintInfo(*painter, layout, content);
    paintCorners(*painter, layout, option, content.isSelected);

    bool spinning = false;
    const QFont badgeFont = m_metrics.font(CardFont::Badge);
    for (const ClipCardLayout::StatusBox &box : layout.statusPills) {
        StatusPill::paint(*painter, box.rect, box.pill, badgeFont, spinnerPhase());
        spinning = spinning || box.pill.spinning;
    }
    // One entry for the whole cell, however many of its pills spin.
    if (spinning)
        m_animated.append(option.rect);
    painter->restore();
}

void ClipCardDelegate::paintThumbnail(QPainter &painter, const QRectF &rect, const QImage &image,
                                      ClipGridModel::ThumbnailState state) const
{
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QSize target = (rect.size() * ratio).toSize();
        // The target size is part of the key, so one image shown at several sizes has an entry for
        // each.
        const QString key = QString::number(image.cacheKey()) + QLatin1Char(':') + QString::number(target.width())
            + QLatin1Char('x') + QString::number(target.height());
        QPixmap *scaled = m_scaled.object(key);
        if (!scaled) {
            // Fill the square: scale to cover, crop the centre.
            const qreal scale = std::max(qreal(target.width()) / image.width(), qreal(target.height()) / image.height());
            // The part of the image that will fill the target. For 1920 by 1080 onto 360 by 360
            // the scale is 1/3, the larger ratio, so the source is 1080 by 1080 and the crop
            // starts at x 420, y 0.
            const QSizeF source(target.width() / scale, target.height() / scale);
            const QRect crop(QPointF((image.width() - source.width()) / 2, (image.height() - source.height()) / 2)
                                 .toPoint(),
                             source.toSize());
            // The crop already has the target's proportions, apart from rounding, so ignoring the
            // aspect ratio does not visibly distort it.
            QPixmap pixmap = QPixmap::fromImage(
                image.copy(crop).scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(ratio);
            scaled = new QPixmap(std::move(pixmap));
            const qint64 cost = qint64(target.width()) * target.height() * 4;
            // The cache owns the pixmap from here on and deletes it when it refuses the insert.
            // The pointer is then dropped and control falls through to the plain field.
            if (!m_scaled.insert(key, scaled, std::max<qint64>(1, cost)))
                scaled = nullptr;
        }
        if (scaled) {
            painter.drawPixmap(rect.topLeft(), *scaled);
            return;
        }
    }
    painter.fillRect(rect, QColor(44, 44, 46));
    // The mark's centre lies 10 above the card's centre: 26 up to its top edge, less half its
    // height of 32.
    const QRectF mark(rect.center() - QPointF(16, 26), QSizeF(32, 32));
    if (state == ClipGridModel::ThumbnailState::Failed) {
        SymbolGlyphs::paint(painter, SymbolGlyphs::Symbol::VideoSlash, mark, white(0.35));
    } else if (state == ClipGridModel::ThumbnailState::Loading) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(white(0.6), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Angles are in sixteenths of a degree and grow counterclockwise, so the minus sign turns
        // the arc clockwise. Phase 0.25 starts it at -90 degrees, and it always spans three
        // quarters of the circle.
        painter.drawArc(QRectF(mark.center() - QPointF(8, 8), QSizeF(16, 16)), int(-spinnerPhase() * 360 * 16),
                        270 * 16);
        painter.restore();
        // Rounded outwards, so repainting this rectangle covers the card's partial edge pixels as
        // well.
        m_animated.append(rect.toAlignedRect());
    }
}

// Draws the texts and badges at the places the layout gave them. Duration, description, rating and
// the "more" text are left out when the layout has no text or box for them.
void ClipCardDelegate::paintInfo(QPainter &painter, const ClipCardLayout &layout, const ClipCardContent &content) const
{
    painter.setRenderHint(QPainter::Antialiasing);

    // Runs upwards from the bottom edge and ends fully transparent, so the overlay has no visible
    // upper border on the picture.
    QLinearGradient gradient(layout.overlay.bottomLeft(), layout.overlay.topLeft());
    gradient.setColorAt(0, black(0.78));
    gradient.setColorAt(0.55, black(0.5));
    gradient.setColorAt(1, black(0));
    painter.fillRect(layout.overlay, gradient);

    for (const ClipCardLayout::Band &band : layout.bands) {
        fillCapsule(painter, band.track, white(0.22));
        fillCapsule(painter, band.fill, Theme::highlight());
    }

    painter.setFont(m_metrics.font(CardFont::Title));
    painter.setPen(Qt::white);
    painter.drawText(layout.title.rect, Qt::AlignLeft | Qt::AlignVCenter, layout.title.text);

    painter.setFont(m_metrics.font(CardFont::Badge));
    for (const ClipCardLayout::Box &badge : layout.formatBadges) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.22));
        painter.drawRoundedRect(badge.rect, 3, 3);
        painter.setPen(white(0.92));
        painter.drawText(badge.rect, Qt::AlignCenter, badge.text);
    }

    if (!layout.duration.text.isEmpty()) {
        SymbolGlyphs::paint(painter, SymbolGlyphs::Symbol::PlayFill, layout.durationIcon, white(0.92));
        painter.setFont(m_metrics.font(CardFont::CaptionBold));
        painter.setPen(white(0.92));
        painter.drawText(layout.duration.rect, Qt::AlignLeft | Qt::AlignVCenter, layout.duration.text);
    }

    if (!layout.description.text.isEmpty()) {
        painter.setFont(m_metrics.font(CardFont::Caption));
        painter.setPen(white(0.82));
        painter.drawText(layout.description.rect, Qt::AlignLeft | Qt::AlignVCenter, layout.description.text);
    }

    if (layout.ratingBadge) {
        const QRectF badge = *layout.ratingBadge;
        if (content.ratingSymbol == ScaleSymbol::Number) {
            painter.setFont(m_metrics.font(CardFont::Rating));
            painter.setPen(white(0.92));
            painter.drawText(badge, Qt::AlignCenter, QStringLiteral("%1/5").arg(content.rating));
        } else {
            const auto symbol = SymbolGlyphs::ofScale(content.ratingSymbol);
            const QColor tint = SymbolGlyphs::tintOf(content.ratingSymbol);
            const qreal glyph = 8;
            for (qint64 i = 0; i < content.rating; ++i) {
                const qreal x = badge.left() + i * PillFitter::kGlyphAdvance;
                // A glyph may stick out of the badge by at most 1. With the badge's right edge at
                // 100, one starting at 93 ends at 101 and is drawn, while one at 94 ends the row.
                if (x + glyph > badge.right() + 1)
                    break;
                SymbolGlyphs::paint(painter, symbol, QRectF(x, badge.center().y() - glyph / 2, glyph + 1.5, glyph),
                                    tint);
            }
        }
    }

    painter.setFont(m_metrics.font(CardFont::Caption));
    for (const ClipCardLayout::PillBox &box : layout.pills) {
        // The index points into content.pills, so the layout must have been made from this same
        // content.
        const TagPill &pill = content.pills[box.index];
        fillCapsule(painter, box.rect, pill.color ? *pill.color : white(0.25));
        painter.setPen(Qt::white);
        painter.drawText(box.rect.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, pill.name);
    }
    if (!layout.more.text.isEmpty()) {
        painter.setPen(white(0.7));
        painter.drawText(layout.more.rect, Qt::AlignLeft | Qt::AlignVCenter, layout.more.text);
    }
}

// Returns one square picture, coloured outside an inscribed rounded shape and transparent inside
// it. It is remade when its side in device pixels or its colour changes, so the reference should
// be used before the next call.
const QPixmap &ClipCardDelegate::cornersIn(const QColor &color, qreal pixelRatio) const
{
    const qreal radius = ClipCardLayout::kCornerRadius;
    const int side = int(std::ceil(2 * radius * pixelRatio));
    if (m_corners.width() != side || m_cornersColor != color) {
        QImage corners(side, side, QImage::Format_ARGB32_Premultiplied);
        corners.fill(Qt::transparent);
        {
            QPainter painter(&corners);
            painter.setRenderHint(QPainter::Antialiasing);
            // Lets the paths below be given in logical units while the edges are smoothed at
            // device resolution.
            painter.scale(pixelRatio, pixelRatio);
            QPainterPath outside;
            outside.addRect(QRectF(0, 0, 2 * radius, 2 * radius));
            QPainterPath inside;
            inside.addRoundedRect(QRectF(0, 0, 2 * radius, 2 * radius), radius, radius);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(outside.subtracted(inside));
        }
        m_corners = QPixmap::fromImage(corners);
        m_cornersColor = color;
    }
    return m_corners;
}

// Returns the three outlines, widest first, for a mark at the origin; the caller moves them into
// place. A size of 24 by 16 is keyed by 1536 in the upper and 1024 in the lower 32 bits. The
// reference points into the cache, which a later call may clear.
const std::array<QPainterPath, 3> &ClipCardDelegate::aspectStrokesOf(const QSizeF &badge) const
{
    // By the mark's size to 1/64 px; a window resized through many sizes
    // starts the list again.
    const quint64 key = (quint64(quint32(std::llround(badge.width() * 64))) << 32)
        | quint32(std::llround(badge.height() * 64));
    if (const auto found = m_aspectStrokes.constFind(key); found != m_aspectStrokes.cend())
        return *found;
    if (m_aspectStrokes.size() >= 8)
        m_aspectStrokes.clear();
    std::array<QPainterPath, 3> strokes;
    QPainterPath outline;
    // The inset of 0.6 is half the narrowest stroke's width, so the white line's outer edge meets
    // the badge's edge.
    outline.addRoundedRect(QRectF(QPointF(0, 0), badge).adjusted(0.6, 0.6, -0.6, -0.6), 2, 2);
    // A soft shadow: two wider, faint strokes under the white one (a pen's
    // joins and caps).
    const qreal widths[] = {4.2, 2.4, 1.2};
    for (size_t i = 0; i < strokes.size(); ++i) {
        QPainterPathStroker stroker;
        stroker.setWidth(widths[i]);
        stroker.setJoinStyle(Qt::BevelJoin);
        stroker.setCapStyle(Qt::SquareCap);
        strokes[i] = stroker.createStroke(outline);
    }
    return *m_aspectStrokes.insert(key, strokes);
}

void ClipCardDelegate::paintCorners(QPainter &painter, const ClipCardLayout &layout,
                                    const QStyleOptionViewItem &option, bool isSelected) const
{
    const qreal radius = ClipCardLayout::kCornerRadius;
    // Round the corners by covering them with the view's background: the
    // raster engine does not antialias clip paths, this stays smooth. Each
    // corner is a quarter of one picture, on whole pixels as cards are.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap &corners = cornersIn(option.palette.color(QPalette::Base), ratio);
    const qreal half = corners.width() / 2.0; // device pixels
    const QSizeF quarter(half / ratio, half / ratio);
    const QRectF &card = layout.card;
    const QPointF at[] = {card.topLeft(), {card.right() - quarter.width(), card.top()},
                          {card.left(), card.bottom() - quarter.height()},
                          {card.right() - quarter.width(), card.bottom() - quarter.height()}};
    // These offsets are in the pixmap's own pixels, while the targets are in logical units: a side
    // of 30 at ratio 1.5 gives a half of 15 and a quarter of 10.
    const QPointF from[] = {{0, 0}, {half, 0}, {0, half}, {half, half}};
    for (int i = 0; i < 4; ++i)
        painter.drawPixmap(QRectF(at[i], quarter), corners, QRectF(from[i], QSizeF(half, half)));

    if (isSelected) {
        const qreal width = ClipCardLayout::kSelectionWidth;
        QPen pen(option.palette.color(QPalette::Highlight), width);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half its width would fall outside the card. Moving the
        // path in and shrinking the radius equally keeps the frame inside and its outer edge on
        // the rounded corner.
        const qreal inset = width / 2;
        painter.drawRoundedRect(layout.card.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }

    if (layout.aspectBadge) {
        const QRectF badge = *layout.aspectBadge;
        const std::array<QPainterPath, 3> &strokes = aspectStrokesOf(badge.size());
        // Matched by index to the widths in aspectStrokesOf(): the wide, faint strokes go first
        // and the white one on top. Both lists must keep the same order.
        const QColor colors[] = {black(0.25), black(0.45), Qt::white};
        painter.setPen(Qt::NoPen);
        for (size_t i = 0; i < strokes.size(); ++i) {
            painter.setBrush(colors[i]);
            painter.drawPath(strokes[i].translated(badge.topLeft()));
        }
    }
}

// The first box hit decides: status pills, then the aspect mark with a margin of 2 around it, then
// the whole pill row. An empty result means there is nothing to show.
QString ClipCardDelegate::toolTipAt(const ClipCardLayout &layout, const QPointF &point)
{
    for (const ClipCardLayout::StatusBox &box : layout.statusPills) {
        if (box.rect.contains(point))
            return box.pill.help;
    }
    if (layout.aspectBadge && layout.aspectBadge->adjusted(-2, -2, 2, 2).contains(point))
        return layout.aspectToolTip;
    if (!layout.pillRow.isEmpty() && layout.pillRow.contains(point))
        return layout.pillRowToolTip;
    return QString();
}

bool ClipCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Laid out again from the current model data and the view's rectangle, so the boxes share the
    // event's viewport coordinates.
    const QString text = toolTipAt(layoutOf(index, QRectF(option.rect)), event->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    // Handled even when no text was found, which keeps the base class from showing a tooltip of
    // its own.
    return true;
}

} // namespace frondel
