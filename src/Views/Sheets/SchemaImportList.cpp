/*
 * Shows the result of reading a property schema as a scrolling list: either the problems that
 * stopped it, or one card per property with its tag changes. The model flattens the preview once
 * into plain rows, so a card is a run of neighbouring rows marked where it opens and closes. The
 * delegate reads those rows through roles and both measures and paints them, and the view sets its
 * own height from the measured sum. Measuring and painting are separate code paths that must agree
 * on fonts, widths and spacings, or text runs into the next row. The view therefore sets its
 * scroll options, then the model, then the delegate, and takes its height last.
 */
#include "Views/Sheets/SchemaImportList.h"

#include "Support/TagPalette.h"
#include "Views/Common/ChangePill.h"
#include "Views/Common/PropertyTypeStyle.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace frondel {

namespace {

using PropertySchemaImport::OptionChange;
using PropertySchemaImport::PropertyChange;
using Style = TextStyle::Style;
using RowKind = SchemaImportListModel::RowKind;
using Model = SchemaImportListModel;

// The card: its padding, the spacing between its rows, the gap below it.
constexpr int kCardPadding = 10;
// Serves both as the space above a row that continues a card and as the space between the lines
// under a property's name.
constexpr int kCardSpacing = 6;
// Belongs to the height of the card's closing row, which leaves this strip unpainted. The rows
// themselves touch each other.
constexpr int kCardGap = 8;
constexpr int kCardRadius = 8;
// Tag rows and the lines under a property's name are indented.
constexpr int kIndent = 24;
// Added to kIndent for a tag's description. It equals kDotSize + kGap (10 + 8), so the description
// starts exactly under the tag's name; changing either of those means changing this too.
constexpr int kDescriptionIndent = 18;
constexpr int kOptionSpacing = 2;
constexpr int kDotSize = 10;
constexpr int kTypeIconSize = 16;
constexpr int kGap = 8; // between the parts of a line
// A problem's panel.
constexpr int kProblemPadding = 8;
// Like kCardGap, counted in the row's height but left out of the painted panel.
constexpr int kProblemGap = 6;
constexpr int kProblemRadius = 6;

// Replaces the colour's alpha, it does not scale it. A caller that wants to fade a colour that is
// already translucent has to multiply first, as descriptionBlock() does.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// The switch has no default, so a kind added later without a case here falls through to the empty
// pair at the end, and its row shows no pill.
std::pair<QString, QColor> optionPill(OptionChange::Kind kind)
{
    switch (kind) {
    case OptionChange::Kind::Moved: return {QStringLiteral("Moved"), ChangePill::blue()};
    case OptionChange::Kind::Merged: return {QStringLiteral("Merged"), ChangePill::orange()};
    case OptionChange::Kind::Renamed: return {QStringLiteral("Renamed"), ChangePill::blue()};
    case OptionChange::Kind::Deleted: return {QStringLiteral("Deleted"), ChangePill::red()};
    case OptionChange::Kind::Edited: return {QStringLiteral("Edited"), ChangePill::gray()};
    case OptionChange::Kind::Added: return {QStringLiteral("New"), ChangePill::green()};
    }
    return {};
}

std::pair<QString, QColor> propertyPill(PropertyChange::Kind kind)
{
    switch (kind) {
    case PropertyChange::Kind::Added: return {QStringLiteral("New"), ChangePill::green()};
    case PropertyChange::Kind::Changed: return {QStringLiteral("Changed"), ChangePill::orange()};
    case PropertyChange::Kind::Deleted: return {QStringLiteral("Deleted"), ChangePill::red()};
    // An unchanged property gets an empty text. paint() takes that as "no pill" and gives the
    // whole line to the name, so the invalid colour that comes with it is not used.
    case PropertyChange::Kind::Unchanged: break;
    }
    return {};
}

// Joins the notes for the line under the name. The note "description" is dropped because the
// description change is shown in full by its own block: "type", "description", "options" becomes
// "type · options". If it was the sole note the result is empty, and the line takes no height.
QString notesLine(const QStringList &notes)
{
    QStringList shown = notes;
    shown.removeAll(QStringLiteral("description"));
    return shown.join(QStringLiteral(" · "));
}

// A long text wraps onto at most this many lines; the rest is elided (the
// row's tooltip holds the whole text).
constexpr int kMaxTextLines = 4;

// How many lines `text` wraps onto at `width`, judged from its length and
// the font's average character width: shaping every description of a file
// of 200,000 tags to lay the list out would freeze the window for seconds.
// The average width is a wide one for most text, so a line is rarely
// short; a text that does not fit is elided on its last line.
int estimatedLines(const QFontMetrics &metrics, int width, const QString &text)
{
    // The division is between whole numbers: 300 pixels at an average of 7 give 42 characters a
    // line. The floor of 1 keeps the next division valid when the width is smaller than one
    // character, or negative.
    const qreal perLine = std::max<qreal>(1, width / metrics.averageCharWidth());
    // A line break ends its line early, so it counts as one line more. With 42 characters a line,
    // 100 characters need 3 lines, and with one break among them 4. Empty text gives 0 here and is
    // raised to 1 by the clamp.
    const qsizetype lines = qsizetype(std::ceil(qreal(text.size()) / perLine)) + text.count(QLatin1Char('\n'));
    return int(std::clamp<qsizetype>(lines, 1, kMaxTextLines));
}

// The height that drawWrapped() will fill for the same font, width and text. Both rely on
// estimatedLines(), so a change to the estimate must stay shared by the two.
int wrappedHeight(const QFont &font, int width, const QString &text)
{
    const QFontMetrics metrics(font);
    return estimatedLines(metrics, width, text) * metrics.lineSpacing();
}

// Draws `text` word-wrapped in the lines wrappedHeight() gave it from
// `topLeft`, eliding what does not fit on the last one.
void drawWrapped(QPainter &painter, const QFont &font, const QPoint &topLeft, int width, const QString &text)
{
    const QFontMetrics metrics(font);
    const int lines = estimatedLines(metrics, width, text);
    QString shown = text;
    // QTextLayout breaks a line at a line separator but not at a newline character. The swap is
    // one character for one, so positions in the laid-out text are also positions in `shown`.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> full;
    qsizetype elidedFrom = -1;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The estimate can be higher than what the text really needs. The layout then runs out of
        // text early, and the remaining lines of the measured height stay blank.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, i * metrics.lineSpacing()));
        // On the last permitted line with text still left over, the laid-out line is discarded and
        // its start remembered. The rest of the text from there is drawn below as one elided line,
        // which QTextLayout does not do by itself.
        if (i == lines - 1 && line.textStart() + line.textLength() < shown.size()) {
            elidedFrom = line.textStart();
            break;
        }
        full << line;
    }
    layout.endLayout();
    painter.setFont(font);
    for (const QTextLine &line : std::as_const(full))
        line.draw(&painter, QPointF(topLeft));
    if (elidedFrom >= 0) {
        // The remainder may contain further breaks. They become spaces, so that it is measured and
        // drawn as a single line.
        const QString rest = shown.mid(elidedFrom).replace(QChar::LineSeparator, QLatin1Char(' '));
        // Drawing text at a point takes the baseline, not the top edge, hence the ascent. With a
        // line spacing of 14 and 4 lines, the elided line starts 42 pixels below topLeft and its
        // baseline lies one ascent lower.
        painter.drawText(QPoint(topLeft.x(), topLeft.y() + (lines - 1) * metrics.lineSpacing() + metrics.ascent()),
                         metrics.elidedText(rest, Qt::ElideRight, width));
    }
}

// An old description counts even when the new one is empty, because "(description removed)" then
// needs a line. height() and paint() both ask this function, so they reserve and use the space in
// the same cases.
bool hasDescription(const QModelIndex &index)
{
    return index.data(Model::OldDescriptionRole).isValid() || !index.data(Model::DescriptionRole).toString().isEmpty();
}

} // namespace

// --- Model -------------------------------------------------------------------

SchemaImportListModel::SchemaImportListModel(const LibraryStore::PropertySchemaImportPreview &preview, QObject *parent)
    : QAbstractListModel(parent)
{
    // Without a summary there are no properties to show, and the list consists of problem rows
    // alone. Such a row keeps its index into m_problems in the field that card rows use for the
    // property, and has -1 for the option.
    if (!preview.summary) {
        m_problems = preview.problems;
        m_rows.reserve(size_t(m_problems.size()));
        for (int i = 0; i < m_problems.size(); ++i)
            m_rows.push_back({RowKind::Problem, true, true, i, -1});
        return;
    }
    m_properties = preview.summary->properties;
    size_t count = 0;
    // The upper bound for one property: its heading, its options and a possible line for the
    // unchanged ones.
    for (const PropertyChange &p : std::as_const(m_properties))
        count += 2 + size_t(p.options.size());
    m_rows.reserve(count);
    for (int i = 0; i < m_properties.size(); ++i) {
        const PropertyChange &p = m_properties.at(i);
        const int options = int(p.options.size());
        // Decides which row closes the card. With 3 options and some unchanged ones the card has 5
        // rows and the fifth closes it; with no unchanged ones the third option does; with
        // neither, the heading both opens and closes the card. Exactly one row per card must close
        // it, since that row carries the bottom padding and the gap.
        const bool unchanged = p.unchangedOptions > 0;
        m_rows.push_back({RowKind::Property, true, options == 0 && !unchanged, i, -1});
        for (int o = 0; o < options; ++o)
            m_rows.push_back({RowKind::Option, false, o == options - 1 && !unchanged, i, o});
        if (unchanged)
            m_rows.push_back({RowKind::Unchanged, false, true, i, -1});
    }
}

int SchemaImportListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags SchemaImportListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A problem "edits" into a selectable copy of its text; nothing is
    // ever written back.
    return m_rows[size_t(index.row())].kind == RowKind::Problem ? Qt::ItemIsEnabled | Qt::ItemIsEditable
                                                                 : Qt::ItemIsEnabled;
}

// Answers in stages: first the roles that depend on the row alone, then problems, then the roles
// of cards. An invalid value means "not there", which the delegate tells apart from an empty text
// for the old name and the old description.
QVariant SchemaImportListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case KindRole: return int(row.kind);
    case OpensCardRole: return row.opensCard;
    case ClosesCardRole: return row.closesCard;
    default: break;
    }
    // Must come before the property lookup below: when the list shows problems m_properties is
    // empty, and row.property is an index into m_problems.
    if (row.kind == RowKind::Problem) {
        if (role == Qt::ToolTipRole)
            return m_problems.at(row.property);
        // The message and its location are shown in different fonts, so they are served as
        // separate roles. The tooltip above keeps the problem in one piece.
        const auto [location, message] = SchemaImportSheet::splitProblem(m_problems.at(row.property));
        switch (role) {
        case Qt::DisplayRole: return message;
        case DetailRole: return location;
        default: return {};
        }
    }
    const PropertyChange &p = m_properties.at(row.property);
    // Answered for tag rows too, with the kind of the property they belong to. That lets the
    // delegate fill a whole card in one colour while it paints row by row.
    if (role == CardKindRole)
        return int(p.kind);
    switch (row.kind) {
    case RowKind::Property:
        switch (role) {
        case Qt::DisplayRole: return p.name;
        case OldNameRole: return p.oldName ? QVariant(*p.oldName) : QVariant();
        case DetailRole: return notesLine(p.notes);
        case DescriptionRole: return p.description;
        case Qt::ToolTipRole: return p.description.isEmpty() ? QVariant() : QVariant(p.description);
        case OldDescriptionRole: return p.oldDescription ? QVariant(*p.oldDescription) : QVariant();
        case PillTextRole: return propertyPill(p.kind).first;
        case PillColorRole: return QVariant::fromValue(propertyPill(p.kind).second);
        case FieldTypeRole: return int(p.type);
        case GoneRole: return p.kind == PropertyChange::Kind::Deleted;
        default: return {};
        }
    case RowKind::Option: {
        const OptionChange &o = p.options.at(row.option);
        switch (role) {
        case Qt::DisplayRole: return o.name;
        case OldNameRole: return o.oldName ? QVariant(*o.oldName) : QVariant();
        case DetailRole: return SchemaImportSheet::optionDetail(o);
        case DescriptionRole: return o.description;
        case Qt::ToolTipRole: return o.description.isEmpty() ? QVariant() : QVariant(o.description);
        case OldDescriptionRole: return o.oldDescription ? QVariant(*o.oldDescription) : QVariant();
        case PillTextRole: return optionPill(o.kind).first;
        case PillColorRole: return QVariant::fromValue(optionPill(o.kind).second);
        case DotColorRole: {
            const std::optional<QColor> color = TagPalette::color(o.color);
            // A colour that the palette does not resolve gives an invalid value, which paint()
            // draws as a hollow ring in place of a filled dot.
            return color ? QVariant::fromValue(*color) : QVariant();
        }
        // A merged tag counts as gone just like a deleted one: its name is struck through and its
        // description dimmed.
        case GoneRole: return o.kind == OptionChange::Kind::Merged || o.kind == OptionChange::Kind::Deleted;
        default: return {};
        }
    }
    case RowKind::Unchanged:
        return role == Qt::DisplayRole ? QVariant(SchemaImportSheet::unchangedText(p.unchangedOptions)) : QVariant();
    case RowKind::Problem: break;
    }
    return {};
}

// Puts a row into one line of plain text, using the same roles as the delegate. A renamed tag
// reads "  tag old → new (detail) [Renamed]", and parts that are empty leave out their punctuation
// as well. A problem reads "location | message" and returns before the other parts are added.
QString SchemaImportListModel::rowText(int row) const
{
    const QModelIndex i = index(row);
    const QString name = i.data().toString();
    const QString old = i.data(OldNameRole).toString();
    const QString detail = i.data(DetailRole).toString();
    const QString pill = i.data(PillTextRole).toString();
    QString text;
    switch (RowKind(i.data(KindRole).toInt())) {
    case RowKind::Property:
        text = PropertyTypeStyle::label(FieldType(i.data(FieldTypeRole).toInt())) + QLatin1Char(' ');
        break;
    case RowKind::Option: text = QStringLiteral("  tag "); break;
    case RowKind::Unchanged: text = QStringLiteral("  "); break;
    case RowKind::Problem:
        if (!detail.isEmpty())
            text = detail + QStringLiteral(" | ");
        return text + name;
    }
    if (!old.isEmpty())
        text += old + QStringLiteral(" → ");
    text += name;
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    if (!pill.isEmpty())
        text += QStringLiteral(" [") + pill + QLatin1Char(']');
    return text;
}

// --- Delegate ----------------------------------------------------------------

SchemaImportListDelegate::SchemaImportListDelegate(int rowWidth, QObject *parent)
    : QStyledItemDelegate(parent), m_rowWidth(rowWidth)
{
    m_fonts.body = TextStyle::font(Style::Body);
    m_fonts.headline = TextStyle::font(Style::Headline);
    m_fonts.callout = TextStyle::font(Style::Callout);
    m_fonts.caption = TextStyle::font(Style::Caption);
    m_fonts.caption2 = TextStyle::font(Style::Caption2);
    m_fonts.mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_fonts.mono.setPointSizeF(m_fonts.caption.pointSizeF());
    // Measured once and used for rows without a pill as well, so a line is as high with a pill as
    // without. This relies on a pill's height not depending on its text.
    m_pillHeight = ChangePill::sizeFor(QStringLiteral("New")).height();
}

namespace {

// A DescriptionChange: the old text struck through, the new one (orange
// when it replaced another), or "(description removed)". Gives its height;
// paints it when `painter` is set.
int descriptionBlock(QPainter *painter, const QFont &caption, const QRect &area, const QString &now,
                     const std::optional<QString> &old, bool dim, const QPalette &palette)
{
    // The height of `area` is ignored, and callers pass 0; the lines grow downwards from its top.
    // With a line spacing of 14, an old text of one line and a new one of two take 14 + 1 + 28 =
    // 43 pixels. The palette affects colours only, so measuring can pass a default one.
    int y = area.top();
    const auto line = [&](const QString &text, const QColor &color, bool struck) {
        if (y > area.top())
            y += 1;
        QFont font = caption;
        font.setStrikeOut(struck);
        const int h = wrappedHeight(font, area.width(), text);
        if (painter) {
            // Scales the colour's own alpha, so a text colour that is already translucent still
            // gets fainter in a row that is gone: 0.5 becomes 0.3.
            painter->setPen(dim ? withAlpha(color, color.alphaF() * 0.6) : color);
            drawWrapped(*painter, font, QPoint(area.left(), y), area.width(), text);
        }
        y += h;
    };
    if (old && !old->isEmpty())
        line(*old, TextStyle::tertiary(palette), true);
    if (!now.isEmpty())
        line(now, old ? ChangePill::orange() : TextStyle::secondary(palette), false);
    else if (old)
        line(QStringLiteral("(description removed)"), TextStyle::tertiary(palette), false);
    return y - area.top();
}

std::optional<QString> optionalText(const QVariant &value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

// Mirrors paint() step by step without drawing. A line, spacing or font changed in one has to be
// changed in the other, and the width passed in must be the width that paint() uses.
int SchemaImportListDelegate::height(const QModelIndex &index, int width) const
{
    const auto kind = RowKind(index.data(Model::KindRole).toInt());
    if (kind == RowKind::Problem) {
        const int mark = QFontMetrics(m_fonts.caption).height();
        // Must equal the width in problemMessageRect(), or the text wraps differently than
        // measured. For a row of 400 and a mark of 14, both give 362.
        const int textWidth = width - 2 * kProblemPadding - mark - kGap;
        int h = wrappedHeight(m_fonts.callout, textWidth, index.data().toString());
        const QString location = index.data(Model::DetailRole).toString();
        if (!location.isEmpty())
            h += wrappedHeight(m_fonts.mono, textWidth, location) + 2;
        // The icon starts 3 pixels below the text's top, so a short message must still leave room
        // for it. With a mark of 14 and a message 16 high, the content is 17, and the row is 17 +
        // 16 + 6 = 39.
        return std::max(h, mark + 3) + 2 * kProblemPadding + kProblemGap;
    }
    int h = index.data(Model::OpensCardRole).toBool() ? kCardPadding : kCardSpacing;
    const int inner = width - 2 * kCardPadding;
    const int pillHeight = m_pillHeight;
    const std::optional<QString> old = optionalText(index.data(Model::OldDescriptionRole));
    const QString description = index.data(Model::DescriptionRole).toString();
    switch (kind) {
    case RowKind::Property: {
        const int capsule = QFontMetrics(m_fonts.caption).height() + 2;
        // The tallest part sets the line's height, and the others are centred on it. paint()
        // repeats the same maximum over the same four values.
        h += std::max({QFontMetrics(m_fonts.headline).height(), kTypeIconSize, pillHeight, capsule});
        if (!index.data(Model::DetailRole).toString().isEmpty())
            h += kCardSpacing + QFontMetrics(m_fonts.caption).height();
        if (hasDescription(index))
            h += kCardSpacing + descriptionBlock(nullptr, m_fonts.caption, QRect(0, 0, inner - kIndent, 0), description,
                                                 old, false, QPalette());
        break;
    }
    case RowKind::Option:
        h += std::max({QFontMetrics(m_fonts.callout).height(), kDotSize, pillHeight});
        if (hasDescription(index))
            h += kOptionSpacing
                + descriptionBlock(nullptr, m_fonts.caption,
                                   QRect(0, 0, inner - kIndent - kDescriptionIndent, 0), description, old, false,
                                   QPalette());
        break;
    case RowKind::Unchanged: h += QFontMetrics(m_fonts.caption).height(); break;
    case RowKind::Problem: break;
    }
    // A card made of a single row 20 pixels high, with no notes or description, comes to 10 + 20 +
    // 10 + 8 = 48.
    if (index.data(Model::ClosesCardRole).toBool())
        h += kCardPadding + kCardGap;
    return h;
}

// Ignores the width in the style option and measures at the fixed row width, so the result does
// not depend on the view's current size or on whether its scroll bar is showing.
QSize SchemaImportListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return QSize(m_rowWidth, height(index, m_rowWidth));
}

// The place of the message inside a problem's row, below the location if there is one. paint() and
// the editor's geometry both use it, so the selectable copy lies exactly over the painted text.
QRect SchemaImportListDelegate::problemMessageRect(const QRect &row, const QModelIndex &index) const
{
    const int mark = QFontMetrics(m_fonts.caption).height();
    const int left = row.left() + kProblemPadding + mark + kGap;
    // QRect::right() is the last pixel inside the rectangle, so the edge just past it is right() +
    // 1.
    const int width = row.right() + 1 - kProblemPadding - left;
    int top = row.top() + kProblemPadding;
    const QString location = index.data(Model::DetailRole).toString();
    if (!location.isEmpty())
        top += wrappedHeight(m_fonts.mono, width, location) + 2;
    return QRect(left, top, width, wrappedHeight(m_fonts.callout, width, index.data().toString()));
}

void SchemaImportListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const QColor primary = palette.color(QPalette::WindowText);
    // Painted at the width the row was measured with, which can differ from the width the view
    // passes in.
    const QRect r(option.rect.topLeft(), QSize(m_rowWidth, option.rect.height()));
    const auto kind = RowKind(index.data(Model::KindRole).toInt());

    if (kind == RowKind::Problem) {
        QPainterPath panel;
        panel.addRoundedRect(QRectF(r.adjusted(0, 0, 0, -kProblemGap)), kProblemRadius, kProblemRadius);
        painter->fillPath(panel, withAlpha(ChangePill::red(), 0.06));
        const int mark = QFontMetrics(m_fonts.caption).height();
        SymbolIcons::icon(SymbolIcons::Symbol::XmarkCircle, ChangePill::red())
            .paint(painter, QRect(r.left() + kProblemPadding, r.top() + kProblemPadding + 3, mark, mark));
        const QRect message = problemMessageRect(r, index);
        const QString location = index.data(Model::DetailRole).toString();
        if (!location.isEmpty()) {
            painter->setPen(TextStyle::secondary(palette));
            drawWrapped(*painter, m_fonts.mono, QPoint(message.left(), r.top() + kProblemPadding), message.width(),
                        location);
        }
        painter->setPen(primary);
        drawWrapped(*painter, m_fonts.callout, message.topLeft(), message.width(), index.data().toString());
        // This branch leaves early and must undo the save() at the top itself, or its pen and
        // render hint would carry over to the next row.
        painter->restore();
        return;
    }

    // The card's fill, across every row of the card; rounded where it
    // opens and closes.
    const bool opens = index.data(Model::OpensCardRole).toBool();
    const bool closes = index.data(Model::ClosesCardRole).toBool();
    const auto cardKind = PropertyChange::Kind(index.data(Model::CardKindRole).toInt());
    const QColor fill = cardKind == PropertyChange::Kind::Added   ? withAlpha(ChangePill::green(), 0.08)
                      : cardKind == PropertyChange::Kind::Deleted ? withAlpha(ChangePill::red(), 0.08)
                                                                   : withAlpha(primary, 0.04);
    // Where the card continues, the shape reaches one corner radius beyond the row and the clip
    // cuts that part off, leaving straight sides that join the neighbouring row. A middle row from
    // 100 to 130 gets a shape from 92 to 138, so its round corners fall outside. The closing row
    // stops kCardGap short instead.
    const QRectF card = QRectF(r.adjusted(0, opens ? 0 : -kCardRadius, 0, closes ? -kCardGap : kCardRadius));
    painter->setClipRect(r);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, kCardRadius, kCardRadius);
    painter->fillPath(cardPath, fill);
    painter->setClipping(false);

    const int left = r.left() + kCardPadding;
    const int right = r.right() + 1 - kCardPadding;
    int y = r.top() + (opens ? kCardPadding : kCardSpacing);
    const QString name = index.data().toString();
    const QString oldName = index.data(Model::OldNameRole).toString();
    const bool hasOldName = index.data(Model::OldNameRole).isValid();
    const bool gone = index.data(Model::GoneRole).toBool();
    const QString pillText = index.data(Model::PillTextRole).toString();
    const QString detail = index.data(Model::DetailRole).toString();
    const std::optional<QString> oldDescription = optionalText(index.data(Model::OldDescriptionRole));
    const QString description = index.data(Model::DescriptionRole).toString();
    const int pillHeight = m_pillHeight;

    // Draws `text` at x on the line [y, y + lineHeight), centred, elided to
    // `limit`; gives the x after it.
    const auto text = [&](int x, int lineHeight, const QString &t, QFont font, const QColor &color, bool struck,
                          int limit) {
        font.setStrikeOut(struck);
        const QFontMetrics metrics(font);
        // When x is already past the limit the available width is held at 0, not negative.
        const QString shown = metrics.elidedText(t, Qt::ElideRight, std::max(limit - x, 0));
        painter->setFont(font);
        painter->setPen(color);
        const int w = metrics.horizontalAdvance(shown);
        painter->drawText(QRect(x, y, w + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
        return x + w;
    };
    // Draws the pill against the right edge and gives the x where the rest of the line must end.
    // With the edge at 400 and a pill 50 wide, that is 350 - 8 = 342; without a pill it is the
    // edge itself. Both lambdas read y by reference, so y may move on only after the whole line is
    // drawn.
    const auto pill = [&](int lineHeight) {
        if (pillText.isEmpty())
            return right;
        const QSize size = ChangePill::sizeFor(pillText);
        const QRect bounds(right - size.width(), y + (lineHeight - size.height()) / 2, size.width(), size.height());
        ChangePill::paint(*painter, QRectF(bounds), pillText, index.data(Model::PillColorRole).value<QColor>());
        return bounds.left() - kGap;
    };

    switch (kind) {
    case RowKind::Property: {
        const int capsuleHeight = QFontMetrics(m_fonts.caption).height() + 2;
        const int lineHeight =
            std::max({QFontMetrics(m_fonts.headline).height(), kTypeIconSize, pillHeight, capsuleHeight});
        const auto type = FieldType(index.data(Model::FieldTypeRole).toInt());
        PropertyTypeStyle::icon(type).paint(painter, QRect(left, y + (lineHeight - kTypeIconSize) / 2,
                                                           kTypeIconSize, kTypeIconSize));
        const int limit = pill(lineHeight);
        const QString typeLabel = PropertyTypeStyle::label(type);
        const int capsuleWidth = QFontMetrics(m_fonts.caption).horizontalAdvance(typeLabel) + 12;
        // Keeps room for the type capsule, which follows the name directly and is not aligned to
        // the right. With a limit of 342 and a capsule 60 wide, names end by 274, and the capsule
        // after the gap still ends by 342.
        const int nameLimit = limit - capsuleWidth - kGap;
        int x = left + kTypeIconSize + kGap;
        if (hasOldName) {
            // The old name must end by half of the name limit (137 of 274), so that a long one
            // cannot push out the arrow and the new name.
            x = text(x, lineHeight, oldName, m_fonts.body, TextStyle::secondary(palette), true, nameLimit / 2) + kGap;
            x = text(x, lineHeight, QStringLiteral("→"), m_fonts.caption2, TextStyle::tertiary(palette), false,
                     nameLimit) + kGap;
        }
        x = text(x, lineHeight, name, m_fonts.headline, gone ? TextStyle::secondary(palette) : primary, gone,
                 nameLimit) + kGap;
        const QRectF capsule(x, y + (lineHeight - capsuleHeight) / 2.0, capsuleWidth, capsuleHeight);
        QPainterPath capsulePath;
        capsulePath.addRoundedRect(capsule, capsuleHeight / 2.0, capsuleHeight / 2.0);
        painter->fillPath(capsulePath, withAlpha(TextStyle::quaternary(palette), 0.6));
        painter->setFont(m_fonts.caption);
        painter->setPen(TextStyle::secondary(palette));
        painter->drawText(capsule, Qt::AlignCenter, typeLabel);
        y += lineHeight;
        if (!detail.isEmpty()) {
            y += kCardSpacing;
            const int h = QFontMetrics(m_fonts.caption).height();
            text(left + kIndent, h, detail, m_fonts.caption, TextStyle::secondary(palette), false, right);
            y += h;
        }
        if (hasDescription(index)) {
            y += kCardSpacing;
            descriptionBlock(painter, m_fonts.caption, QRect(left + kIndent, y, right - left - kIndent, 0),
                             description, oldDescription, gone, palette);
        }
        break;
    }
    case RowKind::Option: {
        const int lineHeight = std::max({QFontMetrics(m_fonts.callout).height(), kDotSize, pillHeight});
        int x = left + kIndent;
        const QRectF dot(x, y + (lineHeight - kDotSize) / 2.0, kDotSize, kDotSize);
        const QVariant dotColor = index.data(Model::DotColorRole);
        if (dotColor.isValid()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(dotColor.value<QColor>());
            painter->drawEllipse(dot);
        } else {
            painter->setPen(QPen(TextStyle::tertiary(palette), 1));
            painter->setBrush(Qt::NoBrush);
            // A pen 1 pixel wide is centred on the outline, so the ring is drawn half a pixel
            // smaller on each side to have the same outer size as a filled dot.
            painter->drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        x += kDotSize + kGap;
        const int limit = pill(lineHeight);
        const int detailWidth =
            detail.isEmpty() ? 0 : QFontMetrics(m_fonts.caption).horizontalAdvance(detail) + kGap;
        // The detail gets the width it needs, but the name keeps at least half of the line. With x
        // at 52, the limit at 342 and a detail of 258 including its gap, 84 would be left; half
        // way is 197, so the name ends by 197 and the detail is elided.
        const int nameLimit = std::max(limit - detailWidth, x + (limit - x) / 2);
        if (hasOldName) {
            x = text(x, lineHeight, oldName, m_fonts.callout, TextStyle::secondary(palette), true,
                     x + (nameLimit - x) / 2) + kGap;
            x = text(x, lineHeight, QStringLiteral("→"), m_fonts.caption2, TextStyle::tertiary(palette), false,
                     nameLimit) + kGap;
        }
        x = text(x, lineHeight, name, m_fonts.callout, gone ? TextStyle::secondary(palette) : primary, gone,
                 nameLimit) + kGap;
        if (!detail.isEmpty())
            text(x, lineHeight, detail, m_fonts.caption, TextStyle::secondary(palette), false, limit);
        y += lineHeight;
        if (hasDescription(index)) {
            y += kOptionSpacing;
            const int indent = kIndent + kDescriptionIndent;
            descriptionBlock(painter, m_fonts.caption, QRect(left + indent, y, right - left - indent, 0), description,
                             oldDescription, gone, palette);
        }
        break;
    }
    case RowKind::Unchanged:
        text(left + kIndent, QFontMetrics(m_fonts.caption).height(), name, m_fonts.caption,
             TextStyle::tertiary(palette), false, right);
        break;
    case RowKind::Problem: break;
    }
    painter->restore();
}

// Gives an editor for problem rows alone: a label whose text can be selected, in the font the
// message is painted with. Plain text format shows markup characters in a message as they are.
// Click focus lets the label take the keyboard for selecting and copying although the list itself
// takes no focus.
QWidget *SchemaImportListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                const QModelIndex &index) const
{
    if (RowKind(index.data(Model::KindRole).toInt()) != RowKind::Problem)
        return nullptr;
    auto *message = new QLabel(parent);
    message->setObjectName(QStringLiteral("problemMessage"));
    message->setFont(m_fonts.callout);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message->setFocusPolicy(Qt::ClickFocus);
    message->setAutoFillBackground(false);
    return message;
}

void SchemaImportListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *message = qobject_cast<QLabel *>(editor))
        message->setText(index.data().toString());
}

void SchemaImportListDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                    const QModelIndex &index) const
{
    // Uses the same row rectangle as paint(), at the fixed row width, so that the label lands on
    // the painted message.
    editor->setGeometry(problemMessageRect(QRect(option.rect.topLeft(), QSize(m_rowWidth, option.rect.height())), index));
}

// --- View --------------------------------------------------------------------

SchemaImportListView::SchemaImportListView(const LibraryStore::PropertySchemaImportPreview &preview, int width,
                                           int maxHeight, QWidget *parent)
    : QListView(parent), m_model(new SchemaImportListModel(preview, this))
{
    setObjectName(QStringLiteral("list"));
    // Set before the model: with a model, each of these lays out every
    // row at once.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    // Must precede the height computation at the end, which walks the model's rows.
    setModel(m_model);
    // Rows wrap at the list's width less the scroll bar, shown or not, so
    // a row's height never changes once measured.
    setItemDelegate(new SchemaImportListDelegate(width - verticalScrollBar()->sizeHint().width(), this));
    // The view does not take ownership of its delegate; the parent passed to the delegate above is
    // what frees it.
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Turns off the built-in ways to start editing. The click handler below is then what opens the
    // copy of a problem's text, with a single click.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    setPalette(pal);
    viewport()->setAutoFillBackground(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        // Card rows are not editable, and Qt prints a warning when edit() is called on such an
        // index, so the flag is tested first.
        if (m_model->flags(index) & Qt::ItemIsEditable)
            edit(index);
    });
    setFixedWidth(width);
    // With no rows the sum is 0, and the list keeps a height of 1 pixel.
    setFixedHeight(std::max(contentHeight(maxHeight), 1));
}

// Adds up row heights only until maxHeight is reached, so this sum stays cheap for a long list.
// With rows of 48 and a maximum of 500 it stops after 11 rows at 528 and gives 500; a shorter list
// gets exactly its own height and needs no scrolling.
int SchemaImportListView::contentHeight(int maxHeight) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.widget = this;
    int total = 0;
    for (int row = 0; row < m_model->rowCount() && total < maxHeight; ++row)
        total += itemDelegate()->sizeHint(option, m_model->index(row)).height();
    return std::min(total, maxHeight);
}

} // namespace frondel
