/*
 * Lists a clip's highlights as rows that can be viewed or edited, with buttons below for adding
 * and splitting while editing. The TrimController holds the data: rows find their highlight by id,
 * write edits back through the controller and redraw themselves on its signals. The area answers
 * the same signals by matching its rows to the list, reusing the row of each id that remains.
 * Presses and drags on a row go out through the area's own signals, with the highlight's id.
 */
#include "Views/Editor/ClipHighlightRows.h"

#include "Support/Alerts.h"
#include "Support/Theme.h"
#include "Support/TimeText.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Editor/HighlightRangeBar.h"
#include "Views/Inspector/AddHighlightButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace frondel {

// --- One row ---

ClipHighlightRow::ClipHighlightRow(TrimController &controller, QString highlightID, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_id(std::move(highlightID))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);

    // The viewing line and the editing line share one place in the column; setEditable() shows one
    // and hides the other.
    m_viewing = new QWidget(this);
    m_viewing->setFixedHeight(18);
    auto *viewLine = new QHBoxLayout(m_viewing);
    viewLine->setContentsMargins(12, 0, 12, 0);
    viewLine->setSpacing(8);
    m_name = new QLabel(m_viewing);
    QFont nameFont = TextStyle::font(TextStyle::Style::Callout);
    nameFont.setWeight(QFont::Medium);
    m_name->setFont(nameFont);
    viewLine->addWidget(m_name);
    viewLine->addStretch(1);
    m_range = new QLabel(m_viewing);
    m_range->setFont(Theme::timecodeFont());
    viewLine->addWidget(m_range);
    column->addWidget(m_viewing);

    m_editing = new QWidget(this);
    m_editing->setFixedHeight(20);
    auto *editLine = new QHBoxLayout(m_editing);
    editLine->setContentsMargins(12, 0, 12, 0);
    editLine->setSpacing(8);
    m_nameField = new QLineEdit(m_editing);
    m_nameField->setPlaceholderText(QStringLiteral("Name"));
    m_nameField->setFrame(false);
    m_nameField->setFont(nameFont);
    editLine->addWidget(m_nameField, 1);
    m_editRange = new QLabel(m_editing);
    m_editRange->setFont(Theme::timecodeFont());
    editLine->addWidget(m_editRange);
    m_remove = new QToolButton(m_editing);
    m_remove->setAutoRaise(true);
    m_remove->setToolTip(QStringLiteral("Remove this highlight"));
    editLine->addWidget(m_remove);
    column->addWidget(m_editing);
    m_editing->hide();

    // Must exist before refresh() is first called, as the row reads its highlight through the bar.
    m_bar = new HighlightRangeBar(controller, m_id, this);
    column->addWidget(m_bar);

    // textEdited comes only from the user's typing, so the setText() in refresh() does not write
    // back to the controller.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Changes the name in a copy of the whole list and hands that back, leaving the other
        // highlights as they are.
        QList<TrimController::HighlightRange> rows = m_controller.highlights();
        for (TrimController::HighlightRange &row : rows)
            if (row.id == m_id)
                row.name = text;
        m_controller.setHighlights(rows);
    });
    connect(m_remove, &QToolButton::clicked, this, &ClipHighlightRow::confirmRemove);
    // Clip range and duration matter too, because they can change what the trim keeps and so
    // whether this row is shown as removed.
    for (auto signal : {&TrimController::highlightsChanged, &TrimController::clipRangeChanged,
                        &TrimController::durationChanged})
        connect(&controller, signal, this, &ClipHighlightRow::refresh);
    refresh();
}

QString ClipHighlightRow::rangeText(double start, double end)
{
    return QStringLiteral("%1 – %2 · %3")
        .arg(TimeText::format(start), TimeText::format(end), TimeText::format(end - start));
}

// True while editing if the trim leaves nothing of the highlight. Merely touching the kept range
// counts as outside: with 10 to 20 kept, a highlight from 4 to 10 is removed, one from 4 to 11 is
// not.
bool ClipHighlightRow::removedByTrim() const
{
    if (!m_editable || !m_controller.trimsClip())
        return false;
    const auto h = m_bar->highlight();
    if (!h)
        return false;
    const TrimController::TimeRange kept = m_controller.keptRange();
    return kept.lower >= h->end || h->start >= kept.upper;
}

QString ClipHighlightRow::viewingName() const { return m_name->text(); }

QString ClipHighlightRow::timesText() const { return m_editable ? m_editRange->text() : m_range->text(); }

void ClipHighlightRow::setEditable(bool editable)
{
    // Set before refresh(), which goes by it when it decides on the removed look and the bar's
    // kept range.
    m_editable = editable;
    m_viewing->setVisible(!editable);
    m_editing->setVisible(editable);
    m_bar->setEditable(editable);
    refresh();
}

void ClipHighlightRow::refresh()
{
    // A row can outlive its highlight for a moment, since rebuild() drops it with deleteLater();
    // it then keeps its last look.
    const auto h = m_bar->highlight();
    if (!h)
        return;
    const bool removed = removedByTrim();
    const double opacity = removed ? kRemovedOpacity : 1.0;
    // Recolours the parts only when the opacity changes; m_colored forces the first pass, whatever
    // m_opacity starts with.
    if (!m_colored || opacity != m_opacity) {
        m_opacity = opacity;
        m_colored = true;
        fadeParts();
    }
    m_name->setText(h->name.isEmpty() ? QStringLiteral("Highlight") : h->name);
    // Set on every refresh, outside fadeParts(), because the colour also depends on whether the
    // highlight has a name.
    TextStyle::setColor(m_name, faded(h->name.isEmpty() ? TextStyle::secondary(palette())
                                                        : palette().color(QPalette::WindowText)));
    // Setting equal text would still move the cursor to the end, which would disturb typing in the
    // middle of a name.
    if (m_nameField->text() != h->name)
        m_nameField->setText(h->name);
    const QString range = rangeText(h->start, h->end);
    m_range->setText(range);
    m_editRange->setText(removed ? QStringLiteral("Removed by the trim") : range);
    m_bar->setKeptRange(m_editable && m_controller.trimsClip()
                            ? std::optional<TrimController::TimeRange>(m_controller.keptRange())
                            : std::nullopt);
}

// Scales the colour's own alpha instead of replacing it, so that palette colours which are already
// translucent keep their relative strength: alpha 0.5 at opacity 0.4 becomes 0.2.
QColor ClipHighlightRow::faded(QColor color) const
{
    color.setAlphaF(color.alphaF() * m_opacity);
    return color;
}

// The row fades by drawing each of its parts fainter rather than through a
// graphics effect: the page's panel fades through one, and Qt cannot draw an
// effect inside another (the panel's later children then fail to paint).
void ClipHighlightRow::fadeParts()
{
    TextStyle::setColor(m_range, faded(TextStyle::tertiary(palette())));
    QPalette field = m_nameField->palette();
    field.setColor(QPalette::Text, faded(palette().color(QPalette::WindowText)));
    // A plain field: its text lies on the panel like the line it replaces.
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::PlaceholderText, faded(palette().color(QPalette::PlaceholderText)));
    m_nameField->setPalette(field);
    TextStyle::setColor(m_editRange, faded(TextStyle::secondary(palette())));
    m_remove->setIcon(SymbolIcons::icon(SymbolIcons::Symbol::Trash, faded(TextStyle::secondary(palette()))));
    m_bar->setOpacity(m_opacity);
}

void ClipHighlightRow::confirmRemove()
{
    const auto h = m_bar->highlight();
    if (!h)
        return;
    Alerts::Alert alert;
    alert.style = Alerts::Style::Confirmation;
    alert.title = QStringLiteral("Remove “%1”?").arg(h->name.isEmpty() ? QStringLiteral("this highlight") : h->name);
    alert.message = QStringLiteral("The footage stays in the clip. Save to make it final.");
    alert.buttons = {{QStringLiteral("Remove Highlight"), Alerts::Role::Destructive},
                     {QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    // The result is compared with 0, the place of “Remove Highlight” in the button list, so that
    // button has to stay first.
    if (Alerts::shared().run(alert, window()) == 0)
        m_controller.removeHighlight(m_id);
}

// In viewing mode a left press starts either a click or a drag; which one is settled by the move
// and release handlers. While editing, presses go to the base class.
void ClipHighlightRow::mousePressEvent(QMouseEvent *event)
{
    if (m_editable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressAt = event->position().toPoint();
    event->accept();
    emit pressed();
}

void ClipHighlightRow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed && !m_editable && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the signal, so one press asks for one drag at most and the release that
        // follows does not count as a click. The distance is the sum of both axes: with a start
        // distance of 10, moving 6 across and 4 down is enough.
        m_pressed = false;
        emit dragRequested();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ClipHighlightRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Reads and clears the flag in one step, so it is reset even when the release is ignored
    // below.
    const bool clicked = std::exchange(m_pressed, false);
    if (m_editable || event->button() != Qt::LeftButton || !clicked)
        return;
    // A click that did not become a drag moves to the highlight's start.
    if (const auto h = m_bar->highlight())
        m_controller.jump(h->start);
}

// --- The area ---

ClipHighlightRows::ClipHighlightRows(TrimController &controller, std::function<void()> addHighlight,
                                     std::function<void()> split, std::function<bool()> canSplit, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_canSplit(std::move(canSplit))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsBox = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    // With the row's own margin of 12 this puts the names at 50, in line with the left margin of
    // the edit row below.
    m_rowsLayout->setContentsMargins(38, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays last, as rebuild() inserts rows by index from 0; it takes up spare height
    // so the rows keep to the top.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsBox);
    // The rows lie on the page's dark panel: nothing of the area is filled.
    // The scroll area fills the widget it is given, so this comes after.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsBox->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    m_editRow = new QWidget(this);
    auto *editRow = new QHBoxLayout(m_editRow);
    editRow->setContentsMargins(50, 8, 12, 8);
    editRow->setSpacing(16);
    m_add = new AddHighlightButton(true, std::move(addHighlight), m_editRow);
    editRow->addWidget(m_add, 0, Qt::AlignTop);
    m_split = new QPushButton(QStringLiteral("Split at Playhead"), m_editRow);
    m_split->setFlat(true);
    m_split->setFont(TextStyle::font(TextStyle::Style::Callout));
    m_split->setIcon(SymbolIcons::icon(SymbolIcons::Symbol::Scissors, palette().color(QPalette::ButtonText)));
    // The callback is moved into the connection and may be empty, in which case a click does
    // nothing.
    connect(m_split, &QPushButton::clicked, this, [split = std::move(split)] {
        if (split)
            split();
    });
    editRow->addWidget(m_split, 0, Qt::AlignTop);
    editRow->addStretch(1);
    column->addWidget(m_editRow);
    m_editRow->hide();

    // Only a change to the highlights needs the rows matched again; the signals below, among them
    // the moving playhead, just update the buttons. rebuild() ends with refreshSplit(), so both
    // paths cover it.
    connect(&controller, &TrimController::highlightsChanged, this, &ClipHighlightRows::rebuild);
    for (auto signal : {&TrimController::clipRangeChanged, &TrimController::currentTimeChanged,
                        &TrimController::durationChanged})
        connect(&controller, signal, this, &ClipHighlightRows::refreshSplit);
    rebuild();
}

// Follows the controller's order, not that of m_rows, and leaves out highlights that have no row
// yet.
QList<ClipHighlightRow *> ClipHighlightRows::rows() const
{
    QList<ClipHighlightRow *> ordered;
    for (const TrimController::HighlightRange &h : m_controller.highlights())
        if (ClipHighlightRow *row = m_rows.value(h.id))
            ordered.append(row);
    return ordered;
}

// The height of kVisibleRows times the tallest row, but no more than all rows need and no more
// than the page's limit. With three visible rows and heights 30, 30, 40 and 30 that is min(120,
// 130) = 120, and a limit of 90 cuts it to 90. Without rows it is 0.
int ClipHighlightRows::visibleRowsHeight() const
{
    int tallest = 0, all = 0;
    for (ClipHighlightRow *row : rows()) {
        const int h = row->sizeHint().height();
        tallest = std::max(tallest, h);
        all += h;
    }
    return std::min(tallest > 0 ? std::min(kVisibleRows * tallest, all) : all, m_rowsHeightLimit);
}

void ClipHighlightRows::setRowsHeightLimit(int limit)
{
    // A negative limit counts as 0, which closes the list entirely.
    limit = std::max(limit, 0);
    if (m_rowsHeightLimit == limit)
        return;
    m_rowsHeightLimit = limit;
    fitScrollArea();
}

void ClipHighlightRows::setEditable(bool editable)
{
    m_editable = editable;
    for (ClipHighlightRow *row : std::as_const(m_rows))
        row->setEditable(editable);
    m_editRow->setVisible(editable);
    refreshSplit();
    rebuild();
}

void ClipHighlightRows::refreshSplit()
{
    // Without a canSplit callback the button stays disabled.
    m_split->setEnabled(m_canSplit && m_canSplit());
    m_split->setToolTip(m_controller.trimsClip()
                            ? QStringLiteral("Put the clip's handles back first — a trim and a split don't mix")
                            : QStringLiteral(
                                  "Cut the clip in two at the playhead: two clips, each with its footage and highlights"));
    m_add->setFirst(m_controller.highlights().isEmpty());
}

// Needed after each change to the rows, their mode or the height limit, since the scroll area has
// a fixed height and does not grow by itself.
void ClipHighlightRows::fitScrollArea()
{
    int all = 0;
    for (ClipHighlightRow *row : rows())
        all += row->sizeHint().height();
    const int height = visibleRowsHeight();
    // More than three rows, or fewer than fit in what the page leaves.
    m_scroll->setVerticalScrollBarPolicy(height < all ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(height);
}

// Brings the rows in line with the controller's list. Rows are kept by id and not made anew, so a
// name field being typed in keeps its focus and cursor when the edit itself leads back here.
void ClipHighlightRows::rebuild()
{
    const QList<TrimController::HighlightRange> &highlights = m_controller.highlights();
    QSet<QString> ids;
    for (const TrimController::HighlightRange &h : highlights)
        ids.insert(h.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!ids.contains(it.key())) {
            // Deferred, because the removal may have been started by this very row, whose
            // confirmRemove() is then still running.
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    int position = 0;
    for (const TrimController::HighlightRange &h : highlights) {
        ClipHighlightRow *row = m_rows.value(h.id);
        if (!row) {
            row = new ClipHighlightRow(m_controller, h.id, m_rowsBox);
            // A row made while editing has to start in that mode; setEditable() on the area
            // reaches only the rows that exist at the time.
            row->setEditable(m_editable);
            connect(row, &ClipHighlightRow::pressed, this, [this, id = h.id] { emit highlightPressed(id); });
            connect(row, &ClipHighlightRow::dragRequested, this, [this, id = h.id] { emit highlightDragRequested(id); });
            m_rows.insert(h.id, row);
        }
        // Inserting a row that is already in the layout moves it, so this also carries out a new
        // order. Rows awaiting deletion are pushed behind the current ones.
        m_rowsLayout->insertWidget(position++, row);
    }
    m_rowsBox->adjustSize();
    fitScrollArea();
    // A row added while editing is scrolled into view.
    if (m_editable && highlights.size() > m_count && !highlights.isEmpty()) {
        // A larger count than at the last rebuild means a row was added; renaming or a change of
        // mode leaves the count equal and does not scroll.
        ClipHighlightRow *last = m_rows.value(highlights.last().id);
        // Waits for the event loop, so that the layout can place the new row before its position
        // is used. The row may be gone by then, hence the QPointer.
        QTimer::singleShot(0, this, [this, last = QPointer<ClipHighlightRow>(last)] {
            if (last)
                m_scroll->ensureWidgetVisible(last, 0, 0);
        });
    }
    // Updated only after the comparison above, which needs the previous count.
    m_count = highlights.size();
    refreshSplit();
}

} // namespace frondel
