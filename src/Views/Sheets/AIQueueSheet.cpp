/*
 * Shows the AI tagging queue as one list of running, waiting and failed clips with buttons painted
 * into the rows. The model flattens the tagger's jobs and the store's failures into rows, the
 * delegate draws them and finds the button under a click, and the dialog connects both. A signal
 * from the tagger or the store leads to refresh(), which reloads the model and then fits the
 * list's height. A click travels the other way, from the delegate's triggered() through the
 * model's trigger() to a store call, and the rows change only at the next reload.
 */
#include "Views/Sheets/AIQueueSheet.h"

#include "AI/AITagger.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Support/ThumbnailCache.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace frondel {

namespace {

constexpr QSize kThumbnail(44, 28);
constexpr int kRowPadding = 2;
constexpr int kSpacing = 10;

// This title is also the sort key of the failed clips, so they are ordered by what the row
// displays.
QString titleOf(const MediaItem &clip) { return clip.name.isEmpty() ? clip.filename : clip.name; }

// The detail's two lines take what the glyphs of the caption font need,
// underscores and descenders included, which may reach below its descent.
int detailHeight(const QFontMetrics &caption)
{
    // QRect::bottom() is the last row inside the box, hence the + 1. With a descent of 3 and
    // glyphs reaching down to 4, the lower part takes 5.
    const int below = std::max(caption.descent(), caption.boundingRect(QStringLiteral("_gjpqy")).bottom() + 1);
    // The first baseline lies one ascent below the top and the second one line spacing further,
    // which is how paint() places them. Spacing 15, ascent 11 and 4 below give 30.
    return caption.lineSpacing() + caption.ascent() + below;
}

// Up to two lines of `text` in `width`, broken between words where it can;
// the second ends in "…" when the text does not end there.
QStringList twoLines(const QString &text, const QFont &font, int width)
{
    // Line breaks and runs of spaces in an error text become single spaces, so that it flows as
    // one paragraph.
    const QString plain = text.simplified();
    if (plain.isEmpty() || width <= 0)
        return {};
    QTextLayout layout(plain, font);
    QTextOption option;
    // Breaking anywhere is the fallback for a word wider than the line, such as a long path, which
    // would otherwise run out of the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Only the first line is laid out. The layout serves to find where that line breaks; the
    // remainder is cut by elidedText instead.
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    const qsizetype restStart = first.textStart() + first.textLength();
    layout.endLayout();
    QStringList lines{plain.left(restStart).trimmed()};
    // The second line takes the rest, elided when it does not fit.
    const QString rest = plain.mid(restStart).trimmed();
    if (!rest.isEmpty())
        lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
    return lines;
}

} // namespace

// --- Model ---------------------------------------------------------------------

AIQueueModel::AIQueueModel(LibraryStore &store, AITagger *tagger, QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_tagger(tagger)
{
    reload();
}

int AIQueueModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

Qt::ItemFlags AIQueueModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

QVariant AIQueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case KindRole:
        return int(row.kind);
    case ClipIdRole:
        return row.clipId;
    case DetailRole:
        return row.detail;
    case PositionRole:
        return row.position;
    case ThumbnailRole:
        return thumbnail(row);
    default:
        return {};
    }
}

// Returns the cached image, or an empty one after asking for a decode. When the decode answers,
// the rows with that path are announced as changed, the view asks for the role again and this
// method finds the image in the cache.
QImage AIQueueModel::thumbnail(const Row &row) const
{
    if (row.thumbnailPath.isEmpty())
        return {};
    ThumbnailCache &cache = ThumbnailCache::shared();
    QImage image = cache.image(row.thumbnailPath);
    if (!image.isNull())
        return image;
    // Each path is requested once per version. If a decode leaves no image in the cache, its
    // dataChanged repaints the row and leads back here; without this test that would start the
    // next decode, over and over.
    const auto requested = m_requested.constFind(row.thumbnailPath);
    if (requested != m_requested.constEnd() && *requested == row.version)
        return {};
    m_requested.insert(row.thumbnailPath, row.version);
    // data() is const, but the callback has to emit a signal from the model.
    auto *self = const_cast<AIQueueModel *>(this);
    const QString path = row.thumbnailPath;
    // The rows are searched by path when the answer comes, because a reload in the meantime may
    // have replaced them; the `row` reference must not be captured.
    cache.decode(path, self, [self, path](QImage) {
        for (int i = 0; i < self->m_rows.size(); ++i) {
            if (self->m_rows.at(i).thumbnailPath == path)
                emit self->dataChanged(self->index(i), self->index(i), {ThumbnailRole});
        }
    });
    return {};
}

// Rebuilds the whole list from the tagger and the store. The new rows are finished before the
// reset begins, so views never see a half-built list.
void AIQueueModel::reload()
{
    QList<Row> rows;
    const Library *library = m_store.library();
    const QString epoch = QString::number(m_store.thumbnailEpoch());

    // Queue ids to rows in queue order; ids whose clips are gone are skipped.
    const auto entriesOf = [&](const QStringList &ids) {
        // The store is asked with a set, which has no order, so its answers are hashed by id and
        // then picked in the order of `ids`: for c, a, b with a gone the result is c, b.
        QHash<QString, LibraryEntry> byId;
        for (LibraryEntry &entry : m_store.resolveEntries(QSet<QString>(ids.begin(), ids.end())))
            byId.insert(entry.id(), std::move(entry));
        QList<MediaItem> clips;
        for (const QString &id : ids) {
            const auto found = byId.constFind(id);
            if (found != byId.constEnd())
                clips.append(found->clip);
        }
        return clips;
    };
    const auto rowOf = [&](Kind kind, const MediaItem &clip) {
        Row row;
        row.kind = kind;
        row.clipId = clip.id;
        row.title = titleOf(clip);
        // Without a library the path stays empty, and thumbnail() then returns before it touches
        // the cache.
        if (library) {
            row.thumbnailPath = library->thumbnailPath(clip.id);
            // A changed file or a raised epoch gives a new version, for example "ab|3" becoming
            // "ab|4", and so allows thumbnail() one more request for the same path.
            row.version = clip.fileHash + QLatin1Char('|') + epoch;
        }
        return row;
    };

    QStringList runningIds;
    QStringList waitingIds;
    // Without a tagger both id lists stay empty and only failed clips can be listed.
    if (m_tagger) {
        for (const AITagger::Job &job : m_tagger->processingJobs()) {
            // A clip with several running jobs gets one row, at the place of its first job.
            if (!runningIds.contains(job.id))
                runningIds.append(job.id);
        }
        for (const AITagger::Job &job : m_tagger->pending())
            waitingIds.append(job.id);
    }
    const QList<MediaItem> running = entriesOf(runningIds);
    const QList<MediaItem> waiting = entriesOf(waitingIds);
    QList<MediaItem> failed;
    for (const LibraryEntry &entry : m_store.resolveEntries(m_store.clipIDs(FilterNode::AIStatusFilter::Failed)))
        failed.append(entry.clip);
    // Compares code units, not the user's collation: "Zoo" comes before "apple". Clips with equal
    // titles keep the order in which the store gave them.
    std::stable_sort(failed.begin(), failed.end(),
                     [](const MediaItem &a, const MediaItem &b) { return titleOf(a) < titleOf(b); });

    // A heading is added only together with at least one clip, so no section stands empty.
    if (!running.isEmpty()) {
        rows.append(Row{Kind::Section, {}, QStringLiteral("Tagging"), {}, 0, {}, {}});
        for (const MediaItem &clip : running)
            rows.append(rowOf(Kind::Running, clip));
    }
    if (!waiting.isEmpty()) {
        rows.append(Row{Kind::Section, {}, QStringLiteral(u"Queue \u00b7 %1").arg(waiting.size()), {}, 0, {}, {}});
        int position = 0;
        for (const MediaItem &clip : waiting) {
            Row row = rowOf(Kind::Waiting, clip);
            // Positions count the clips that were found, from 1. Of three queued ids whose second
            // clip is gone, the rows are numbered 1 and 2 and the heading says 2, in agreement.
            row.position = ++position;
            rows.append(row);
        }
    }
    if (!failed.isEmpty()) {
        rows.append(Row{Kind::Section, {}, QStringLiteral(u"Failed \u00b7 %1").arg(failed.size()), {}, 0, {}, {}});
        for (const MediaItem &clip : failed) {
            Row row = rowOf(Kind::Failed, clip);
            // A failure without a message leaves the detail empty, and the row is then painted as
            // a single centred title.
            row.detail = clip.aiError.value_or(QString());
            rows.append(row);
        }
    }
    // The placeholder is a row like the others, so the list has at least one row after a reload.
    if (rows.isEmpty())
        rows.append(Row{Kind::Empty, {}, QStringLiteral("Nothing queued."), {}, 0, {}, {}});

    beginResetModel();
    m_rows = std::move(rows);
    // The counts are set inside the reset so that they match the rows whenever a view reads them.
    // They count clips and leave the headings out.
    m_running = int(running.size());
    m_waiting = int(waiting.size());
    m_failed = int(failed.size());
    endResetModel();
}

// Gives the rows as plain text in list order, clips indented by two spaces. One waiting clip named
// Beach gives "Queue · 1" and then "  1 Beach".
QStringList AIQueueModel::outline() const
{
    QStringList lines;
    for (const Row &row : m_rows) {
        switch (row.kind) {
        case Kind::Section:
        case Kind::Empty:
            lines.append(row.title);
            break;
        case Kind::Waiting:
            lines.append(QStringLiteral("  %1 %2").arg(row.position).arg(row.title));
            break;
        case Kind::Failed:
            lines.append(QStringLiteral("  ") + row.title + QStringLiteral(" — ") + row.detail);
            break;
        case Kind::Running:
            lines.append(QStringLiteral("  ") + row.title);
            break;
        }
    }
    return lines;
}

// Hands the request to the store and leaves the rows as they are; they follow at the next
// reload().
void AIQueueModel::trigger(Action action, const QString &clipId)
{
    switch (action) {
    case Action::Cancel:
        m_store.cancelAIDraft({clipId});
        break;
    case Action::Retry:
        m_store.requestAIDraft({clipId});
        break;
    case Action::Forget:
        m_store.clearAIError(clipId);
        break;
    }
}

// --- Delegate ------------------------------------------------------------------

AIQueueDelegate::AIQueueDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Gives only heights. A width of 0 is enough because a single-column list stretches its items to
// the viewport.
QSize AIQueueDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = AIQueueModel::Kind(index.data(AIQueueModel::KindRole).toInt());
    const QFontMetrics body(option.font);
    switch (kind) {
    case AIQueueModel::Kind::Section:
        return QSize(0, QFontMetrics(TextStyle::font(TextStyle::Style::Caption)).height() + 14);
    case AIQueueModel::Kind::Empty:
        return QSize(0, body.height() + 16);
    case AIQueueModel::Kind::Failed:
        // With a body height of 17 and a detail height of 30 the text needs 48, more than the
        // thumbnail's 28, so the row is 48 + 4 + 4 = 56 high.
        return QSize(0, std::max(kThumbnail.height(),
                                 body.height() + 1 + detailHeight(QFontMetrics(TextStyle::font(TextStyle::Style::Caption))))
                            + 2 * kRowPadding + 4);
    default:
        // A single line of 17 is lower than the thumbnail, which then decides: 28 + 4 + 6 = 38.
        return QSize(0, std::max(kThumbnail.height(), body.height()) + 2 * kRowPadding + 6);
    }
}

// Computes the buttons of a row from its rectangle. paint(), editorEvent() and helpEvent() all
// call it, so what is drawn is what reacts. The buttons are listed from right to left: paint() and
// textBox() take the last one as the leftmost, so a new button has to be appended in that order.
QList<AIQueueDelegate::Control> AIQueueDelegate::controls(const QRect &row, const QModelIndex &index) const
{
    const auto kind = AIQueueModel::Kind(index.data(AIQueueModel::KindRole).toInt());
    const QFontMetrics small(TextStyle::font(TextStyle::Style::Caption));
    const auto button = [&](const QString &text, int right) {
        // Leaves 8 points on either side of the text: a text 40 wide makes a button of 56, which
        // ends at `right`.
        const int w = small.horizontalAdvance(text) + 16;
        const int h = small.height() + 6;
        return QRect(right - w, row.center().y() - h / 2, w, h);
    };
    QList<Control> list;
    const int right = row.right() - 8;
    switch (kind) {
    case AIQueueModel::Kind::Running:
        list.append({AIQueueModel::Action::Cancel, button(QStringLiteral("Cancel"), right), QStringLiteral("Cancel"),
                     QStringLiteral("The answer, when it comes, is dropped")});
        break;
    case AIQueueModel::Kind::Waiting:
        list.append({AIQueueModel::Action::Cancel, button(QStringLiteral("Cancel"), right), QStringLiteral("Cancel"), {}});
        break;
    case AIQueueModel::Kind::Failed: {
        // With `right` at 392 the mark starts at 376, and the Retry button beside it ends at 368.
        const QRect forget(right - 16, row.center().y() - 8, 16, 16);
        list.append({AIQueueModel::Action::Forget, forget, {}, QStringLiteral("Forget this failure")});
        list.append({AIQueueModel::Action::Retry, button(QStringLiteral("Retry"), forget.left() - 8),
                     QStringLiteral("Retry"), {}});
        break;
    }
    default:
        break;
    }
    return list;
}

// The space left for title and detail between the thumbnail and the controls. Its offsets repeat
// those of paint(), so a change to the spinner, the position number or the thumbnail has to be
// made in both.
QRect AIQueueDelegate::textBox(const QRect &row, const QModelIndex &index) const
{
    const auto kind = AIQueueModel::Kind(index.data(AIQueueModel::KindRole).toInt());
    const QList<Control> buttons = controls(row, index);
    // In a row starting at 0 the text begins at 8 + 44 + 10 = 62, or at 8 when no library is open
    // and no thumbnail is drawn.
    const int left = row.left() + 8 + (m_libraryOpen ? kThumbnail.width() + kSpacing : 0);
    int controlsLeft = buttons.isEmpty() ? row.right() - 8 : buttons.last().rect.left();
    if (kind == AIQueueModel::Kind::Running) {
        controlsLeft -= 8 + 14; // the spinner
    } else if (kind == AIQueueModel::Kind::Waiting) {
        const QString position = QString::number(index.data(AIQueueModel::PositionRole).toInt());
        controlsLeft -= 8 + QFontMetrics(TextStyle::font(TextStyle::Style::Caption)).horizontalAdvance(position);
    }
    const int right = controlsLeft - 8;
    // In a very narrow row the width stops at 0 rather than going negative, and twoLines() then
    // returns nothing.
    return QRect(left, row.top() + kRowPadding, std::max(0, right - left), row.height() - 2 * kRowPadding);
}

// The detail lines as painted, wrapped to the current text box, so they depend on the row's width.
// Rows without a detail give an empty list, which paint() takes as the sign for the one-line
// layout.
QStringList AIQueueDelegate::shownDetail(const QRect &row, const QModelIndex &index) const
{
    return twoLines(index.data(AIQueueModel::DetailRole).toString(), TextStyle::font(TextStyle::Style::Caption),
                    textBox(row, index).width());
}

void AIQueueDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = AIQueueModel::Kind(index.data(AIQueueModel::KindRole).toInt());
    const QRect r = option.rect;
    const QPalette &pal = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (kind == AIQueueModel::Kind::Section) {
        QFont font = TextStyle::font(TextStyle::Style::Caption);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(TextStyle::secondary(pal));
        painter->drawText(r.adjusted(8, 6, -8, -2), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
        // Each early return needs its own restore() to balance the save() above.
        painter->restore();
        return;
    }
    if (kind == AIQueueModel::Kind::Empty) {
        painter->setPen(TextStyle::secondary(pal));
        painter->drawText(r.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->restore();
        return;
    }

    const QList<Control> buttons = controls(r, index);
    const int x = r.left() + 8;
    if (m_libraryOpen) {
        const QRect thumb(x, r.center().y() - kThumbnail.height() / 2, kThumbnail.width(), kThumbnail.height());
        QPainterPath clip;
        clip.addRoundedRect(thumb, 3, 3);
        // A second save keeps the rounded clip to the thumbnail; without the matching restore the
        // controls and texts that follow would be cut away.
        painter->save();
        painter->setClipPath(clip);
        const QImage image = index.data(AIQueueModel::ThumbnailRole).value<QImage>();
        if (image.isNull()) {
            painter->fillRect(thumb, TextStyle::quaternary(pal));
        } else {
            // Fill the frame, cropping the longer side.
            const QSizeF scaled = QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
            // A 1920 × 1080 image scales to about 49.8 × 28 and is centred, so the clip takes
            // nearly 3 points off each side.
            const QRectF target(thumb.center().x() - scaled.width() / 2, thumb.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            painter->drawImage(target, image);
        }
        painter->restore();
    }

    // Controls on the right: spinner or position first, then the buttons.
    const int controlsLeft = buttons.isEmpty() ? r.right() - 8 : buttons.last().rect.left();
    const QFont small = TextStyle::font(TextStyle::Style::Caption);
    if (kind == AIQueueModel::Kind::Running) {
        const QRect spinner(controlsLeft - 8 - 14, r.center().y() - 7, 14, 14);
        QColor track = pal.color(QPalette::Text);
        track.setAlphaF(0.15);
        painter->setPen(QPen(track, 2));
        painter->drawEllipse(spinner.adjusted(1, 1, -1, -1));
        painter->setPen(QPen(pal.color(QPalette::Text), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. The
        // negated angle makes a growing m_spin turn clockwise; the arc spans 100 degrees.
        painter->drawArc(spinner.adjusted(1, 1, -1, -1), -m_spin * 16, 100 * 16);
    } else if (kind == AIQueueModel::Kind::Waiting) {
        QFont digits = small;
        painter->setFont(digits);
        painter->setPen(TextStyle::tertiary(pal));
        const QString position = QString::number(index.data(AIQueueModel::PositionRole).toInt());
        const int w = QFontMetrics(digits).horizontalAdvance(position);
        const QRect text(controlsLeft - 8 - w, r.top(), w, r.height());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignRight, position);
    }
    for (const Control &control : buttons) {
        // A control without text is the mark that forgets a failure; it is drawn as an icon, with
        // no button frame.
        if (control.text.isEmpty()) {
            const QIcon mark = SymbolIcons::icon(SymbolIcons::Symbol::XmarkCircle, TextStyle::tertiary(pal));
            mark.paint(painter, control.rect);
            continue;
        }
        // Retry looks disabled while no library is open, and editorEvent() ignores its clicks
        // under the same condition.
        const bool enabled = control.action != AIQueueModel::Action::Retry || m_libraryOpen;
        painter->setPen(QPen(TextStyle::quaternary(pal), 1));
        painter->setBrush(pal.color(QPalette::Button));
        painter->drawRoundedRect(QRectF(control.rect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter->setFont(small);
        painter->setPen(enabled ? pal.color(QPalette::ButtonText) : TextStyle::tertiary(pal));
        painter->drawText(control.rect, Qt::AlignCenter, control.text);
    }

    // Title and detail.
    const QRect box = textBox(r, index);
    const QStringList detail = shownDetail(r, index);
    const QFontMetrics body(option.font);
    painter->setFont(option.font);
    painter->setPen(pal.color(QPalette::Text));
    if (detail.isEmpty()) {
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          body.elidedText(index.data().toString(), Qt::ElideRight, box.width()));
    } else {
        const QFontMetrics caption(small);
        const int height = body.height() + 1 + detailHeight(caption);
        // Title and detail are centred as one block. The full two-line height is used even if the
        // detail has one line, so titles of equally high failed rows sit at the same level.
        const int top = box.center().y() - height / 2;
        painter->drawText(QRect(box.left(), top, box.width(), body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          body.elidedText(index.data().toString(), Qt::ElideRight, box.width()));
        // Drawn at their baselines, unclipped: the row is tall enough for
        // every glyph of both lines (detailHeight).
        painter->setFont(small);
        painter->setPen(TextStyle::secondary(pal));
        // Drawing at a point puts the baseline there, so the ascent is added to the top of the
        // line.
        int baseline = top + body.height() + 1 + caption.ascent();
        for (const QString &line : detail) {
            painter->drawText(QPoint(box.left(), baseline), line);
            baseline += caption.lineSpacing();
        }
    }
    painter->restore();
}

// Turns a left-button release inside a control into triggered(). The controls are only painted, so
// their rectangles are computed again from the row being clicked.
bool AIQueueDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    for (const Control &control : controls(option.rect, index)) {
        if (!control.rect.contains(mouse->position().toPoint()))
            continue;
        // The click counts as handled although nothing is sent, in keeping with the disabled look.
        if (control.action == AIQueueModel::Action::Retry && !m_libraryOpen)
            return true;
        emit triggered(control.action, index.data(AIQueueModel::ClipIdRole).toString());
        return true;
    }
    return false;
}

// Looks for a control's tip first, then for a failure text under the pointer, and otherwise hides
// the tip that may still be showing from another spot.
bool AIQueueDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    for (const Control &control : controls(option.rect, index)) {
        if (control.rect.contains(event->pos())) {
            // Leaves the loop instead of returning, so a button without a tip still reaches the
            // code below that hides an old one.
            if (control.tip.isEmpty())
                break;
            QToolTip::showText(event->globalPos(), control.tip, view);
            return true;
        }
    }
    // A failure's whole text, which the row may show only in part.
    const QString detail = index.data(AIQueueModel::DetailRole).toString();
    if (!detail.isEmpty() && textBox(option.rect, index).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), detail, view);
        return true;
    }
    QToolTip::hideText();
    return true;
}

// --- Sheet ---------------------------------------------------------------------

AIQueueSheet::AIQueueSheet(LibraryStore &store, AITagger &tagger, QWidget *parent)
    : QDialog(parent), m_store(store), m_tagger(&tagger)
{
    setObjectName(QStringLiteral("aiQueueSheet"));
    setWindowTitle(QStringLiteral("AI Queue"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("AI Queue"), this);
    title->setFont(TextStyle::font(TextStyle::Style::Headline));
    header->addWidget(title, 0, Qt::AlignVCenter);
    m_progress = new QLabel(this);
    QFont digits = TextStyle::font(TextStyle::Style::Callout);
    m_progress->setFont(digits);
    TextStyle::setColor(m_progress, TextStyle::secondary(palette()));
    header->addWidget(m_progress, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_cancelAll = new QPushButton(QStringLiteral("Cancel All"), this);
    m_cancelAll->setToolTip(QStringLiteral("Take every waiting and running request back"));
    // Otherwise this button would take over Enter from Done when it has the focus.
    m_cancelAll->setAutoDefault(false);
    header->addWidget(m_cancelAll, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_model = new AIQueueModel(store, &tagger, this);
    m_delegate = new AIQueueDelegate(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("aiQueueList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setMinimumHeight(kListMinHeight);
    m_list->setMaximumHeight(kListMaxHeight);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(m_list, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    footer->addWidget(m_done);
    column->addLayout(footer);

    m_spinner = new QTimer(this);
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this]() {
        // Static, so the angle is shared by all sheets and carries on in the next one. Steps of 30
        // degrees every 80 ms make a full turn in 12 steps, just under a second.
        static int angle = 0;
        angle = (angle + 30) % 360;
        m_delegate->setSpin(angle);
        // Only the painting changes, so the viewport is repainted without a dataChanged from the
        // model.
        m_list->viewport()->update();
    });

    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelAll, &QPushButton::clicked, this, &AIQueueSheet::cancelAll);
    connect(m_delegate, &AIQueueDelegate::triggered, this,
            [this](AIQueueModel::Action action, const QString &clipId) { m_model->trigger(action, clipId); });
    // The tagger's signals cover running and waiting jobs, the store's cover failures, titles and
    // thumbnails. Any of them reloads the whole list.
    connect(&tagger, &AITagger::processingJobsChanged, this, &AIQueueSheet::refresh);
    connect(&tagger, &AITagger::pendingChanged, this, &AIQueueSheet::refresh);
    connect(&tagger, &AITagger::batchTotalChanged, this, &AIQueueSheet::refresh);
    connect(&store, &LibraryStore::revisionChanged, this, &AIQueueSheet::refresh);
    connect(&store, &LibraryStore::thumbnailEpochChanged, this, &AIQueueSheet::refresh);
    connect(&store, &LibraryStore::libraryChanged, this, &AIQueueSheet::refresh);
    // Comes last because refresh() uses the model, the delegate, the labels and the spinner timer
    // created above.
    refresh();
}

// Asks isHidden() rather than isVisible(), because a label in a sheet that is not yet shown is not
// visible even when it has progress to report.
QString AIQueueSheet::progressText() const { return m_progress->isHidden() ? QString() : m_progress->text(); }

void AIQueueSheet::refresh()
{
    // Reloading comes first: the row heights and the running count read further down have to
    // belong to the new rows.
    m_model->reload();
    m_delegate->setLibraryOpen(m_store.hasLibrary());
    // Without a tagger nothing remains, which hides both the progress and the Cancel All button.
    const int remaining = m_tagger ? m_tagger->remaining() : 0;
    const int total = m_tagger ? m_tagger->batchTotal() : 0;
    // With a batch of 10 and 3 remaining this reads "7 of 10 done".
    m_progress->setText(QStringLiteral("%1 of %2 done").arg(qlonglong(total - remaining)).arg(qlonglong(total)));
    m_progress->setVisible(remaining >= 1);
    m_cancelAll->setVisible(remaining >= 1);
    // The list grows with its rows, from its least to its greatest height.
    int height = 2 * m_list->frameWidth();
    // Stops measuring once the greatest height is reached, so a long queue does not cost a size
    // hint for each row.
    for (int row = 0; row < m_model->rowCount() && height < kListMaxHeight; ++row)
        height += m_list->sizeHintForRow(row);
    m_list->setFixedHeight(std::clamp(height, kListMinHeight, kListMaxHeight));
    // The dialog's width is fixed, so this only lets its height follow the list.
    adjustSize();
    // The timer runs only while a spinner is on screen or in the list, which spares repaints when
    // clips are merely waiting.
    if (m_model->runningCount() > 0)
        m_spinner->start();
    else
        m_spinner->stop();
}

// Takes the ids from the store's pending and in-progress states rather than from the rows shown,
// and cancels them in a single call. Failed clips are not touched.
void AIQueueSheet::cancelAll()
{
    QSet<QString> ids = m_store.clipIDs(FilterNode::AIStatusFilter::Pending);
    ids.unite(m_store.clipIDs(FilterNode::AIStatusFilter::InProgress));
    m_store.cancelAIDraft(ids);
}

} // namespace frondel
