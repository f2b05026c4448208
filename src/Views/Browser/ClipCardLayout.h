#pragma once
// The geometry of a clip card: where the highlight bands, the title row and
// its badges, the description, the pills, the aspect mark and the status
// pills go in a square of a given width, and which texts are cut. A pure
// function of the card's content, its rectangle and a text measure, so the
// delegate paints what it returns and tests check it without painting.
//
// The pill row holds at most two lines: PillFitter decides how many pills,
// from the front, fit beside the rating badge, leaving room for a "+N more"
// marker when some are hidden. Its answers and the text widths it measures
// are cached for the life of the fitter (the shared one: the process).
//
// GUI thread only (fonts, and the fitter's caches are not locked).
#include "Models/AIState.h"
#include "Models/ClipStatus.h"
#include "Models/LibraryEntry.h"
#include "Models/ScaleSymbol.h"
#include "Views/Browser/ClipCardPills.h"
#include "Views/Common/StatusPill.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace frondel {

// The text styles of a card.
enum class CardFont {
    Title,       // caption: the clip's name
    Caption,     // small caption: description, pills, "+N more", duration
    CaptionBold, // small caption, semibold: the duration
    Badge,       // 9 points bold: HDR and audio badges
    Rating,      // 9 points semibold: "3/5"
};

// Measures card texts. The widget implementation uses the application
// font; tests use fixed-width fakes so results do not depend on the fonts
// installed.
class CardTextMetrics
{
public:
    virtual ~CardTextMetrics() = default;
    virtual qreal width(const QString &text, CardFont font) const = 0;
    virtual qreal lineHeight(CardFont font) const = 0;
    virtual QString elided(const QString &text, CardFont font, Qt::TextElideMode mode, qreal width) const = 0;
};

// The fonts of the card, sized from the application font the way the
// system scales its caption styles (caption 10 where body text is 13).
class CardFontMetrics final : public CardTextMetrics
{
public:
    CardFontMetrics();
    // One instance per process, made on first use (GUI thread).
    static const CardFontMetrics &shared();

    QFont font(CardFont font) const;
    qreal width(const QString &text, CardFont font) const override;
    qreal lineHeight(CardFont font) const override;
    QString elided(const QString &text, CardFont font, Qt::TextElideMode mode, qreal width) const override;

private:
    QFont m_fonts[5];
    qreal m_lineHeights[5];
};

// How many pills fit in two lines; see the header comment.
class PillFitter
{
public:
    static constexpr qreal kSpacing = 3;        // between pills, and between lines
    static constexpr qreal kPillPadding = 13;   // pill width beyond its text (6 + 6 + 1)
    static constexpr qreal kMarkerPadding = 1;  // "+N more" width beyond its text
    static constexpr qreal kGlyphAdvance = 10;  // one rating glyph
    static constexpr int kMaxCachedFits = 4096; // the fit cache is emptied beyond this

    // `metrics` is borrowed and must outlive the fitter.
    explicit PillFitter(const CardTextMetrics &metrics);
    // The fitter over CardFontMetrics::shared(); GUI thread.
    static PillFitter &shared();

    // How many names, from the front, fit in two lines of `width` together
    // with the rating badge (rating ≥ 1) and, when not all fit, the marker.
    // A width that is not above 0 (or not a number) answers every name.
    int visiblePillCount(const QStringList &names, qint64 rating, ScaleSymbol symbol, qreal width);

    // The widths as the fit estimates them.
    qreal pillWidth(const QString &name);
    qreal markerWidth(int hidden);
    // 0 when rating < 1.
    qreal badgeWidth(qint64 rating, ScaleSymbol symbol);

    // Whether `widths` wrap into at most two lines of `width` with the flow
    // layout's rule (an item wider than the line takes a line of its own).
    static bool fitsInTwoLines(const QList<qreal> &widths, qreal width);

    // Measurements taken so far (tests check that a cached answer measures
    // nothing).
    int measureCount() const { return m_measureCount; }

private:
    qreal measured(const QString &text, CardFont font);

    const CardTextMetrics &m_metrics;
    QHash<QString, qreal> m_textWidths;
    QHash<QString, int> m_fits;
    int m_measureCount = 0;
};

// Everything a card shows, as plain values.
struct ClipCardContent
{
    QString title; // the name, or the file name when the clip has none
    bool isHDR = false;
    std::optional<QString> audioBadge; // "Stereo", "5.1", …; none for mono or no audio
    std::optional<double> durationSeconds;
    QString description; // empty: no description row
    QList<ClosedRange> highlightBands;
    QList<TagPill> pills;
    qint64 rating = 0;
    ScaleSymbol ratingSymbol = ScaleSymbol::Star;
    std::optional<QSize> pixelSize; // width × height when both are known and positive
    QList<StatusPill::Pill> statusPills;
    bool isSelected = false;

    // The content of a clip shown with these choices (the description is
    // passed as it should show: empty when descriptions are hidden).
    static ClipCardContent of(const LibraryEntry &entry, const QString &description, const QList<TagPill> &pills,
                              qint64 rating, ScaleSymbol ratingSymbol, bool isSelected);

    friend bool operator==(const ClipCardContent &, const ClipCardContent &) = default;
};

struct ClipCardLayout
{
    struct Box
    {
        QRectF rect;
        QString text;
    };
    struct Band
    {
        QRectF track;
        QRectF fill;
    };
    struct PillBox
    {
        QRectF rect;
        int index = 0; // into ClipCardContent::pills
    };
    struct StatusBox
    {
        QRectF rect;
        StatusPill::Pill pill;
    };

    static constexpr qreal kCornerRadius = 6;
    static constexpr qreal kSelectionWidth = 3;
    static constexpr qreal kSidePadding = 8;
    static constexpr qreal kBottomPadding = 7;
    static constexpr qreal kTopPadding = 22;
    static constexpr qreal kRowSpacing = 4;
    static constexpr qreal kTitleSpacing = 6;
    static constexpr qreal kBandHeight = 3;
    static constexpr qreal kBandSpacing = 2;
    static constexpr qreal kAspectSide = 16;
    static constexpr qreal kAspectInset = 6;
    static constexpr qreal kStatusInset = 5;

    QRectF card;
    QRectF overlay; // the gradient behind the info rows
    QList<Band> bands;
    Box title;               // text elided in the middle
    QList<Box> formatBadges; // "HDR", then the audio badge
    QRectF durationIcon;
    Box duration; // empty text: no duration
    Box description;
    QRectF pillRow;        // empty: no pill row
    QString pillRowToolTip; // every pill's name, hidden ones included
    std::optional<QRectF> ratingBadge;
    QList<PillBox> pills;
    Box more; // "+N more"; empty text when nothing is hidden
    int hiddenPills = 0;
    std::optional<QRectF> aspectBadge;
    QString aspectToolTip;
    QList<StatusBox> statusPills;
};

// Lays out `content` in the square `rect` (its width decides; the height is
// taken equal). A rect without width has no pill row.
ClipCardLayout layoutClipCard(const ClipCardContent &content, const QRectF &rect, const CardTextMetrics &metrics,
                              PillFitter &fitter);

} // namespace frondel
