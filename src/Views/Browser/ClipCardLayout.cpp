/*
 * Turns a library entry into the plain values a card shows, then works out where the card's rows
 * and corner marks go. ClipCardContent::of() gathers the values; layoutClipCard() takes them with
 * a text measure and a PillFitter, adds up the heights of the rows present and rests that stack on
 * the card's bottom edge. The fitter settles how many pills go in before the flow layout positions
 * them, and both work with the same spacing and width. The shared metrics and fitter are made on
 * first use and keep their fonts and measured widths, so the application font must be set before
 * that.
 */
#include "Views/Browser/ClipCardLayout.h"

#include "Support/TimeText.h"
#include "Views/Common/FlowLayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <climits>
#include <cmath>

namespace frondel {

namespace {

// The system's caption sizes relative to its 13-point body text.
constexpr qreal kBodySize = 13;

// Scales `base` in the proportion of `size` to 13, rounded to whole pixels and never below 7. A
// base of 10 points is 13.33 pixels, so size 10 gives 13.33 × 10 / 13 = 10.26, which becomes 10
// pixels.
QFont scaledFont(const QFont &base, qreal size, QFont::Weight weight)
{
    QFont font = base;
    // pixelSize() is -1 for a font set in points, so the point size is then converted at 96 pixels
    // to 72 points.
    const qreal basePixels = base.pixelSize() > 0 ? base.pixelSize() : base.pointSizeF() * 96.0 / 72.0;
    font.setPixelSize(std::max(7, int(std::lround(basePixels * size / kBodySize))));
    font.setWeight(weight);
    return font;
}

qreal statusPillWidth(const StatusPill::Pill &pill, const CardTextMetrics &metrics)
{
    qreal width = std::ceil(metrics.width(pill.text, CardFont::Badge));
    if (pill.spinning)
        width += StatusPill::kSpinnerSize + StatusPill::kGap;
    return width + 2 * StatusPill::kHorizontalPadding;
}

} // namespace

// ---------------------------------------------------------------------------
// CardFontMetrics

CardFontMetrics::CardFontMetrics()
{
    // The font is read once, here: an instance keeps the sizes it started with even if the
    // application font changes later.
    const QFont base = QGuiApplication::font();
    m_fonts[int(CardFont::Title)] = scaledFont(base, 10, QFont::Normal);
    m_fonts[int(CardFont::Caption)] = scaledFont(base, 10, QFont::Normal);
    m_fonts[int(CardFont::CaptionBold)] = scaledFont(base, 10, QFont::DemiBold);
    m_fonts[int(CardFont::Badge)] = StatusPill::font();
    m_fonts[int(CardFont::Rating)] = scaledFont(base, 9, QFont::DemiBold);
    // The bound and both arrays match the five values of CardFont, which serve as indexes; a new
    // style needs all three enlarged. Heights are rounded up so that rows take whole pixels.
    for (int i = 0; i < 5; ++i)
        m_lineHeights[i] = std::ceil(QFontMetricsF(m_fonts[i]).height());
}

const CardFontMetrics &CardFontMetrics::shared()
{
    static const CardFontMetrics *const instance = new CardFontMetrics; // lives as long as the process
    return *instance;
}

QFont CardFontMetrics::font(CardFont font) const
{
    return m_fonts[int(font)];
}

qreal CardFontMetrics::width(const QString &text, CardFont font) const
{
    return QFontMetricsF(m_fonts[int(font)]).horizontalAdvance(text);
}

qreal CardFontMetrics::lineHeight(CardFont font) const
{
    return m_lineHeights[int(font)];
}

QString CardFontMetrics::elided(const QString &text, CardFont font, Qt::TextElideMode mode, qreal width) const
{
    return QFontMetricsF(m_fonts[int(font)]).elidedText(text, mode, width);
}

// ---------------------------------------------------------------------------
// PillFitter

PillFitter::PillFitter(const CardTextMetrics &metrics) : m_metrics(metrics) {}

PillFitter &PillFitter::shared()
{
    // The metrics are created first if this is their first use. Neither object is deleted, so the
    // reference the fitter holds stays valid.
    static PillFitter *const instance = new PillFitter(CardFontMetrics::shared()); // lives as long as the process
    return *instance;
}

// Looks the text up by font and string and measures only on a miss, which is also the only time
// the counter moves. The font number comes first in the key because the same text has a different
// width in each font.
qreal PillFitter::measured(const QString &text, CardFont font)
{
    QString key = QString::number(int(font)) + QLatin1Char('|') + text;
    const auto it = m_textWidths.constFind(key);
    if (it != m_textWidths.constEnd())
        return *it;
    ++m_measureCount;
    const qreal width = std::ceil(m_metrics.width(text, font));
    m_textWidths.insert(std::move(key), width);
    return width;
}

qreal PillFitter::pillWidth(const QString &name)
{
    return measured(name, CardFont::Caption) + kPillPadding;
}

qreal PillFitter::markerWidth(int hidden)
{
    return measured(QStringLiteral("+%1 more").arg(hidden), CardFont::Caption) + kMarkerPadding;
}

// Glyph ratings need no measuring: a rating of 3 takes 3 × 10 + 1 = 31. The extra 1 is slack for
// the estimate, which layoutClipCard() takes off again.
qreal PillFitter::badgeWidth(qint64 rating, ScaleSymbol symbol)
{
    if (rating < 1)
        return 0;
    if (symbol == ScaleSymbol::Number)
        return measured(QStringLiteral("%1/5").arg(rating), CardFont::Rating) + 1;
    return qreal(rating) * kGlyphAdvance + 1;
}

// Walks the items as the flow would, with `x` already including the spacing before the next one.
// In a width of 100, items of 40, 50 and 30 reach x = 43, then 96; the third would end at 126, so
// it opens line two and the answer is true. An empty list counts as one line.
bool PillFitter::fitsInTwoLines(const QList<qreal> &widths, qreal width)
{
    int lines = 1;
    qreal x = 0;
    for (const qreal w : widths) {
        // The test for x > 0 stops an item wider than the line from leaving an empty line before
        // it.
        if (x > 0 && x + w > width) {
            ++lines;
            x = 0;
        }
        x += w + kSpacing;
    }
    return lines <= 2;
}

int PillFitter::visiblePillCount(const QStringList &names, qint64 rating, ScaleSymbol symbol, qreal width)
{
    const int n = int(names.size());
    if (!(width > 0)) // also NaN
        return n;
    if (n == 0)
        return 0;
    // Infinite widths cannot key the cache; everything fits.
    if (!std::isfinite(width))
        return n;

    // Holds everything the answer depends on, with the width cut to its whole part, so 200.2 and
    // 200.9 share one entry. The control character between names keeps "ab", "c" apart from "a",
    // "bc".
    QString key = QString::number(qint64(width)) + QLatin1Char('|') + QString::number(rating) + QLatin1Char('|')
        + rawValue(symbol) + QLatin1Char('|') + names.join(QChar(0x0001));
    const auto cached = m_fits.constFind(key);
    if (cached != m_fits.constEnd())
        return *cached;

    QList<qreal> badge;
    if (rating >= 1)
        badge.append(badgeWidth(rating, symbol));
    QList<qreal> pillWidths;
    pillWidths.reserve(n);
    for (const QString &name : names)
        pillWidths.append(pillWidth(name));

    // Stays 0 when not even the badge and the marker fit, so every pill is then hidden.
    int answer = 0;
    if (fitsInTwoLines(badge + pillWidths, width)) {
        answer = n;
    } else {
        // Counts down, so the first fit is the largest. Five pills of 44 in a width of 100 go two
        // to a line and need three lines. With four kept, a marker of 40 would start a third line;
        // with three kept it ends at 47 + 40 = 87 on the second, so the answer is 3. The marker is
        // measured anew for each count because its number changes.
        for (int k = n - 1; k >= 0; --k) {
            QList<qreal> candidate = badge + pillWidths.mid(0, k);
            candidate.append(markerWidth(n - k));
            if (fitsInTwoLines(candidate, width)) {
                answer = k;
                break;
            }
        }
    }
    // Checked before the insert, so the cache can reach 4097 entries before it is emptied as a
    // whole.
    if (m_fits.size() > kMaxCachedFits)
        m_fits.clear();
    m_fits.insert(std::move(key), answer);
    return answer;
}

// ---------------------------------------------------------------------------
// ClipCardContent

ClipCardContent ClipCardContent::of(const LibraryEntry &entry, const QString &description,
                                    const QList<TagPill> &pills, qint64 rating, ScaleSymbol ratingSymbol,
                                    bool isSelected)
{
    const MediaItem &clip = entry.clip;
    ClipCardContent content;
    content.title = clip.displayName();
    // An unknown HDR state counts as not HDR.
    content.isHDR = clip.isHDR.value_or(false);
    if (clip.audioChannels && *clip.audioChannels >= 2)
        content.audioBadge = clip.audioDisplayName();
    content.durationSeconds = clip.durationSeconds;
    content.description = description;
    content.highlightBands = entry.highlightBands();
    content.pills = pills;
    content.rating = rating;
    content.ratingSymbol = ratingSymbol;
    // Requiring both sides above 0 keeps the aspect ratio in layoutClipCard() from dividing by
    // zero. Each side is capped at INT_MAX before it is narrowed to int.
    if (clip.width && clip.height && *clip.width > 0 && *clip.height > 0)
        content.pixelSize = QSize(int(std::min<qint64>(*clip.width, INT_MAX)), int(std::min<qint64>(*clip.height, INT_MAX)));
    content.statusPills = StatusPill::pills(StatusPill::displayedStatus(clip), StatusPill::displayedAIState(clip),
                                            clip.aiError.has_value());
    content.isSelected = isSelected;
    return content;
}

// ---------------------------------------------------------------------------
// layoutClipCard

ClipCardLayout layoutClipCard(const ClipCardContent &content, const QRectF &rect, const CardTextMetrics &metrics,
                              PillFitter &fitter)
{
    using L = ClipCardLayout;
    L layout;
    // The height of `rect` is ignored, and a negative width gives an empty card.
    const qreal side = std::max<qreal>(0, rect.width());
    layout.card = QRectF(rect.topLeft(), QSizeF(side, side));
    const qreal left = layout.card.left() + L::kSidePadding;
    const qreal contentWidth = std::max<qreal>(0, side - 2 * L::kSidePadding);

    // --- Heights of the rows, top to bottom --------------------------------
    const int bandCount = int(content.highlightBands.size());
    // Two bands take 2 × 3 + 2 + 3 = 11: the bands, the gap between them and 3 extra below the
    // strip, on top of the usual row spacing.
    const qreal stripHeight =
        bandCount > 0 ? bandCount * L::kBandHeight + (bandCount - 1) * L::kBandSpacing + 3 : 0;

    const qreal badgeHeight = metrics.lineHeight(CardFont::Badge) + 2;
    const bool hasBadges = content.isHDR || content.audioBadge;
    // The duration shares this row in its own font, so the taller of the two fonts counts, and the
    // badges too when there are any.
    qreal titleHeight = std::max(metrics.lineHeight(CardFont::Title), metrics.lineHeight(CardFont::CaptionBold));
    if (hasBadges)
        titleHeight = std::max(titleHeight, badgeHeight);

    const bool hasDescription = !content.description.isEmpty();
    const qreal descriptionHeight = hasDescription ? metrics.lineHeight(CardFont::Caption) : 0;

    // Pill row: the badge, the pills that fit, the marker.
    const bool hasPillRow = side > 0 && (content.rating > 0 || !content.pills.isEmpty());
    // Runs parallel to `flowKinds`: both must be appended together, since the placed elements are
    // matched to their kind by index.
    QList<QSizeF> flowSizes;
    enum class FlowItem { Badge, Pill, Marker };
    QList<FlowItem> flowKinds;
    QStringList names;
    for (const TagPill &pill : content.pills)
        names.append(pill.name);
    int visible = 0;
    if (hasPillRow) {
        // On a card too narrow for its side padding `contentWidth` is 0, and the fitter then
        // answers every name.
        visible = fitter.visiblePillCount(names, content.rating, content.ratingSymbol, contentWidth);
        layout.hiddenPills = int(names.size()) - visible;
        const qreal captionHeight = metrics.lineHeight(CardFont::Caption) + 2;
        if (content.rating >= 1) {
            // Drawn sizes: the fit's estimates less their slack.
            const qreal width = fitter.badgeWidth(content.rating, content.ratingSymbol) - 1;
            const qreal height = content.ratingSymbol == ScaleSymbol::Number ? metrics.lineHeight(CardFont::Rating) + 2
                                                                             : 8 + 2;
            flowSizes.append(QSizeF(width, height));
            flowKinds.append(FlowItem::Badge);
        }
        for (int i = 0; i < visible; ++i) {
            // One less than the estimate, which leaves the text and 6 on either side. The drawn
            // sizes are thus no larger than those the fitter counted with.
            flowSizes.append(QSizeF(fitter.pillWidth(names[i]) - 1, captionHeight));
            flowKinds.append(FlowItem::Pill);
        }
        if (layout.hiddenPills > 0) {
            layout.more.text = QStringLiteral("+%1 more").arg(layout.hiddenPills);
            flowSizes.append(QSizeF(fitter.markerWidth(layout.hiddenPills) - PillFitter::kMarkerPadding, captionHeight));
            flowKinds.append(FlowItem::Marker);
        }
        layout.pillRowToolTip = names.join(QStringLiteral(", "));
    }
    // Must use the fitter's spacing and width, or the rows could wrap differently from what it
    // allowed for.
    const QList<FlowLayout::Row> flowRows = FlowLayout::arrange(flowSizes, contentWidth, PillFitter::kSpacing);
    const qreal pillRowHeight = hasPillRow ? FlowLayout::sizeFor(flowRows, contentWidth).height() : 0;

    QList<qreal> heights;
    if (bandCount > 0)
        heights.append(stripHeight);
    heights.append(titleHeight);
    if (hasDescription)
        heights.append(descriptionHeight);
    if (hasPillRow)
        heights.append(pillRowHeight);
    // The title row is always present, so the list is never empty and the spacing never negative.
    qreal total = (heights.size() - 1) * L::kRowSpacing;
    for (const qreal h : heights)
        total += h;

    // The rows hang from the bottom, so a card with fewer rows starts them lower. On a 280 card at
    // the origin, a title of 14 and a description of 13 total 31 with spacing: y = 280 - 7 - 31 =
    // 242, and the overlay starts 22 higher, at 220. Only the overlay is held to the card's top;
    // the rows are not.
    qreal y = layout.card.bottom() - L::kBottomPadding - total;
    const qreal overlayTop = std::max(layout.card.top(), y - L::kTopPadding);
    layout.overlay = QRectF(layout.card.left(), overlayTop, side, layout.card.bottom() - overlayTop);

    // --- Highlight strip ----------------------------------------------------
    if (bandCount > 0) {
        qreal bandY = y;
        for (const ClosedRange &band : content.highlightBands) {
            const QRectF track(left, bandY, contentWidth, L::kBandHeight);
            // Bounds are fractions of the track. The upper one is clamped to no less than the
            // lower, so a reversed range becomes an empty one, and the minimum width still leaves
            // a visible mark. With 264 of content, 0.25 to 0.5 starts 66 in and is 66 wide.
            const qreal start = std::clamp(band.lower, 0.0, 1.0);
            const qreal end = std::clamp(band.upper, start, 1.0);
            const qreal width = std::max<qreal>(L::kBandHeight, contentWidth * (end - start));
            layout.bands.append({track, QRectF(left + contentWidth * start, bandY, width, L::kBandHeight)});
            bandY += L::kBandHeight + L::kBandSpacing;
        }
        y += stripHeight + L::kRowSpacing;
    }

    // --- Title row: name … HDR, audio, duration ------------------------------
    {
        // Items of different heights are centred on this line. `right` is the edge still free and
        // moves left as the duration and then the badges are placed.
        const qreal centre = y + titleHeight / 2;
        qreal right = left + contentWidth;
        if (content.durationSeconds) {
            layout.duration.text = TimeText::format(*content.durationSeconds);
            const qreal textWidth = std::ceil(metrics.width(layout.duration.text, CardFont::CaptionBold));
            const qreal textHeight = metrics.lineHeight(CardFont::CaptionBold);
            const qreal icon = std::round(textHeight * 0.6);
            layout.duration.rect = QRectF(right - textWidth, centre - textHeight / 2, textWidth, textHeight);
            layout.durationIcon = QRectF(right - textWidth - 3 - icon, centre - icon / 2, icon, icon);
            // With `right` at 272, a text of 28 and an icon of 8, the text starts at 244, the icon
            // at 233, and the next item must end by 227.
            right -= textWidth + 3 + icon + L::kTitleSpacing;
        }
        QStringList badgeTexts;
        if (content.isHDR)
            badgeTexts.append(QStringLiteral("HDR"));
        if (content.audioBadge)
            badgeTexts.append(*content.audioBadge);
        QList<L::Box> badges;
        // Placed from the right, so the list is walked backwards; prepending restores the reading
        // order, HDR before audio.
        for (auto it = badgeTexts.crbegin(); it != badgeTexts.crend(); ++it) {
            const qreal width = std::ceil(metrics.width(*it, CardFont::Badge)) + 8;
            badges.prepend({QRectF(right - width, centre - badgeHeight / 2, width, badgeHeight), *it});
            right -= width + L::kTitleSpacing;
        }
        layout.formatBadges = badges;
        // The name, then a flexible space of at least 4 before the right items.
        // `right` already leaves the gap before the first right item.
        const qreal available = std::max<qreal>(0, right - left - 4 - L::kTitleSpacing);
        // Cutting in the middle keeps both ends of the name, so a file name still shows its
        // extension.
        const QString name = metrics.elided(content.title, CardFont::Title, Qt::ElideMiddle, available);
        // Measured again after cutting, so the box hugs the text; the cap absorbs the rounding up.
        const qreal nameWidth = std::min(available, std::ceil(metrics.width(name, CardFont::Title)));
        const qreal nameHeight = metrics.lineHeight(CardFont::Title);
        layout.title = {QRectF(left, centre - nameHeight / 2, nameWidth, nameHeight), name};
        y += titleHeight + L::kRowSpacing;
    }

    // --- Description -------------------------------------------------------
    if (hasDescription) {
        layout.description = {QRectF(left, y, contentWidth, descriptionHeight),
                              metrics.elided(content.description, CardFont::Caption, Qt::ElideRight, contentWidth)};
        y += descriptionHeight + L::kRowSpacing;
    }

    // --- Pill row ----------------------------------------------------------
    if (hasPillRow) {
        layout.pillRow = QRectF(left, y, contentWidth, pillRowHeight);
        // Visible pills are the first ones of the content and entered the flow in that order, so
        // counting them gives their index in ClipCardContent::pills.
        int pillIndex = 0;
        for (const FlowLayout::Row &row : flowRows) {
            for (const FlowLayout::Element &element : row.elements) {
                const QRectF box(left + element.x, y + row.y, element.size.width(), element.size.height());
                switch (flowKinds[element.index]) {
                case FlowItem::Badge:
                    layout.ratingBadge = box;
                    break;
                case FlowItem::Pill:
                    layout.pills.append({box, pillIndex++});
                    break;
                case FlowItem::Marker:
                    layout.more.rect = box;
                    break;
                }
            }
        }
    }

    // --- Corner marks --------------------------------------------------------
    if (content.pixelSize) {
        // The longer side is always 16: 1920 × 1080 gives 16 × 9, and 1080 × 1920 gives 9 × 16.
        const qreal ratio = qreal(content.pixelSize->width()) / qreal(content.pixelSize->height());
        const QSizeF size = ratio >= 1 ? QSizeF(L::kAspectSide, L::kAspectSide / ratio)
                                       : QSizeF(L::kAspectSide * ratio, L::kAspectSide);
        layout.aspectBadge = QRectF(QPointF(layout.card.right() - L::kAspectInset - size.width(),
                                            layout.card.top() + L::kAspectInset),
                                    size);
        layout.aspectToolTip =
            QStringLiteral("%1 × %2").arg(content.pixelSize->width()).arg(content.pixelSize->height());
    }
    if (!content.statusPills.isEmpty()) {
        // Sized for the taller of text and spinner, so pills with and without a spinner line up.
        const qreal height = std::max(metrics.lineHeight(CardFont::Badge), StatusPill::kSpinnerSize)
            + 2 * StatusPill::kVerticalPadding;
        qreal x = layout.card.left() + L::kStatusInset;
        for (const StatusPill::Pill &pill : content.statusPills) {
            const qreal width = statusPillWidth(pill, metrics);
            layout.statusPills.append({QRectF(x, layout.card.top() + L::kStatusInset, width, height), pill});
            x += width + StatusPill::kGap;
        }
    }
    return layout;
}

} // namespace frondel
