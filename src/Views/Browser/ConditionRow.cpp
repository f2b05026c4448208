/*
 * Builds the controls for one filter condition and turns what the user does with them into new
 * conditions. Data comes in through setNode(), the one place that assigns m_node, which either
 * updates the text or date controls in place or rebuilds them by kind. Edits go out through
 * write() to the editor's replace callback and leave m_node as it is, so the row shows a new
 * condition once it is handed back. Typed text takes a slower path: it waits in m_draft until a
 * timer or Return calls the editor's commit, and takeDraft() then turns it into a condition.
 */
#include "Views/Browser/ConditionRow.h"

#include "Browser/BrowserState.h"
#include "Browser/ConditionSubject.h"
#include "Browser/ConditionValues.h"
#include "Store/LibraryStore.h"
#include "Support/Theme.h"
#include "Views/Browser/FilterGlyphs.h"
#include "Views/Common/ColorDot.h"
#include "Views/Common/FlowLayout.h"
#include "Views/Common/MiniSpinner.h"
#include "Views/Common/TextStyle.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace frondel {

namespace {

constexpr int kTextFieldWidth = 340;

// The return after the switch covers a value outside the listed cases, which gets the same
// secondary text colour as Draft.
QColor statusColor(ClipStatus status, const QPalette &palette)
{
    switch (status) {
    case ClipStatus::New:
        return QColor(255, 149, 0);
    case ClipStatus::Draft:
        return TextStyle::secondary(palette);
    case ClipStatus::Ready:
        return QColor(52, 199, 89);
    case ClipStatus::Archive:
        return QColor(162, 132, 94);
    }
    return TextStyle::secondary(palette);
}

// Pending and InProgress share the AI tint and differ in opacity, 0.7 against full. A status not
// listed here ends at the last return and gets the full tint, unlike statusColor(), which falls
// back to the secondary colour.
QColor aiColor(FilterNode::AIStatusFilter status, const QPalette &palette)
{
    switch (status) {
    case FilterNode::AIStatusFilter::None:
        return TextStyle::secondary(palette);
    case FilterNode::AIStatusFilter::Pending: {
        QColor c = Theme::ai();
        c.setAlphaF(0.7);
        return c;
    }
    case FilterNode::AIStatusFilter::InProgress:
        return Theme::ai();
    case FilterNode::AIStatusFilter::Failed:
        return QColor(255, 59, 48);
    }
    return Theme::ai();
}

// Gives the position of the first pair holding `value`, or -1 when there is none, which a combo
// box takes as nothing chosen. The pickers rely on one shared order: in a list (A, x), (B, y), the
// value y gives 1, titles() puts B at 1, and a pick of 1 reads y back with at(1).second.
template <typename T>
int indexOf(const QList<QPair<QString, T>> &items, const T &value)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).second == value)
            return i;
    }
    return -1;
}

// Keeps the list's order and length, because the pickers use a title's index to look up its value
// in the same list.
template <typename T>
QStringList titles(const QList<QPair<QString, T>> &items)
{
    QStringList result;
    for (const auto &item : items)
        result.append(item.first);
    return result;
}

// The day is taken in local time, as the user reads it: 23:30 UTC on 4 March is 5 March in a zone
// two hours ahead.
QDate localDate(const QDateTime &when) { return when.toLocalTime().date(); }

// The point in time of `date` keeping the time of day of `old` (a date-only
// picker edits the day, not the hour).
QDateTime onDate(const QDate &date, const QDateTime &old)
{
    // An invalid `old` has no hour to keep, so the result starts at local midnight.
    const QTime time = old.isValid() ? old.toLocalTime().time() : QTime(0, 0);
    // The date and hour are joined as local time before the conversion. Two hours ahead of UTC, an
    // old value of 08:30 UTC reads as 10:30, and picking 5 March gives 5 March 10:30 local, which
    // is 08:30 UTC.
    return QDateTime(date, time).toUTC();
}

} // namespace

// The subject picker and the remove button last as long as the row; the controls between them come
// with the first setNode(). The remove button sits outside the flow layout, so it keeps its place
// at the top of the row's end while the controls wrap onto more lines.
ConditionRow::ConditionRow(LibraryStore &store, BrowserState &browser, Editor editor, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser), m_editor(std::move(editor))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *flowHost = new QWidget(this);
    m_flow = new FlowLayout(flowHost, 6, FlowLayout::Alignment::Leading);
    m_flow->setContentsMargins(0, 0, 0, 0);
    row->addWidget(flowHost, 1, Qt::AlignTop);

    m_subject = new QComboBox(flowHost);
    m_subject->setObjectName(QStringLiteral("subject"));
    m_subject->setAccessibleName(QStringLiteral("Subject"));
    m_subject->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_flow->addWidget(m_subject);
    // QComboBox::activated reports the user's choices and not setCurrentIndex(), so refilling the
    // list in rebuildSubjectPicker() writes nothing.
    connect(m_subject, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_subject->itemData(index);
        if (!data.isValid() || !m_node)
            return;
        // Undoes the "kind:fieldId" text stored by rebuildSubjectPicker(): "2:7" becomes kind 2
        // with field 7. The two formats must change together.
        const QStringList parts = data.toString().split(QLatin1Char(':'));
        ConditionSubject chosen = ConditionSubject::of(ConditionSubject::Kind(parts.value(0).toInt()));
        chosen.fieldId = parts.value(1).toLongLong();
        const std::optional<FilterNode> next = ConditionSubject::conditionFor(
            chosen, *m_node, m_store.fields(), QDate::currentDate().startOfDay().toUTC());
        if (next)
            write(*next);
    });

    m_remove = new QPushButton(FilterGlyphs::icon(FilterGlyphs::Glyph::MinusCircle, TextStyle::secondary(palette())),
                               QString(), this);
    m_remove->setObjectName(QStringLiteral("removeCondition"));
    m_remove->setFlat(true);
    m_remove->setToolTip(QStringLiteral("Remove this condition"));
    row->addWidget(m_remove, 0, Qt::AlignTop);
    // The handler reads m_editor at the time of the click, so callbacks replaced with setEditor()
    // take effect without a new connection.
    connect(m_remove, &QPushButton::clicked, this, [this]() { m_editor.remove(); });

    // The flag belongs to the browser and can change without an edit in this row. The slot copes
    // with rows that have no spinner.
    connect(&m_browser, &BrowserState::isSearchingChanged, this, &ConditionRow::updateSpinner);
}

// Compares the old and new condition before storing the new one, then picks the least disruptive
// update. An equal node returns at once, leaving focus, cursor and draft alone. A forced call
// rebuilds the controls, yet typed text survives, since updateTextControls() prefers m_draft to
// the node's text.
void ConditionRow::setNode(const FilterNode &node, bool force)
{
    if (m_node && *m_node == node && !force)
        return;
    // Controls being typed into stay in place (text, dates) while the
    // condition keeps its subject and shape.
    bool inPlace = false;
    // Kind and subject must both match before a control may stay. Dates also need the same
    // operator, because it decides which date fields exist: going from Between to OnOrAfter has to
    // drop the second one.
    if (m_node && !force && m_node->kind() == node.kind() &&
        ConditionSubject::of(*m_node) == ConditionSubject::of(node)) {
        if (node.kind() == FilterNode::Case::Text)
            inPlace = m_text != nullptr;
        else if (node.kind() == FilterNode::Case::Date)
            inPlace = m_node->as<FilterNode::Date>()->op == node.as<FilterNode::Date>()->op;
    }
    // Stored before the rebuilds, since both rebuildSubjectPicker() and rebuildControls() read
    // m_node.
    m_node = node;
    rebuildSubjectPicker();
    if (!inPlace) {
        rebuildControls();
    } else if (const auto *text = node.as<FilterNode::Text>()) {
        updateTextControls(*text);
    } else if (const auto *date = node.as<FilterNode::Date>()) {
        // Either field can be null, depending on the operator. Signals are blocked because
        // setDate() would emit dateChanged, whose handler would write the shown date back as if
        // the user had picked it.
        if (m_from) {
            const QSignalBlocker block(m_from);
            m_from->setDate(localDate(date->from));
        }
        if (m_to) {
            const QSignalBlocker block(m_to);
            m_to->setDate(localDate(date->to));
        }
    }
}

// The timer is cancelled and the draft cleared before the node is looked at, so a draft is handed
// out at most once, and one held while the condition is not a text is dropped. The target and mode
// come from m_node; just the text comes from the draft.
std::optional<FilterNode> ConditionRow::takeDraft()
{
    if (!m_draft)
        return std::nullopt;
    m_commit.cancel();
    const QString text = *std::exchange(m_draft, std::nullopt);
    if (!m_node)
        return std::nullopt;
    const auto *t = m_node->as<FilterNode::Text>();
    if (!t)
        return std::nullopt;
    return FilterNode::text(t->target, t->mode, text);
}

void ConditionRow::focusText()
{
    if (m_text)
        m_text->setFocus(Qt::ShortcutFocusReason);
}

// Passes the whole condition on and changes nothing in the row.
void ConditionRow::write(const FilterNode &node) { m_editor.replace(node); }

// Needs m_node to be set. Lists the store's fields first, then the fixed subjects in runs divided
// by separators, and selects the entry equal to the current subject. If no entry matches, the
// index stays -1 and the picker shows no choice.
void ConditionRow::rebuildSubjectPicker()
{
    const QSignalBlocker block(m_subject);
    m_subject->clear();
    const ConditionSubject current = ConditionSubject::of(*m_node);
    int currentIndex = -1;
    const auto add = [&](const ConditionSubject &subject, const QString &title) {
        // Taken before the item is added, so count() is the index the item is about to get.
        // Separators count as items too, so this is a position in the box and not a number of
        // subjects.
        if (subject == current)
            currentIndex = m_subject->count();
        m_subject->addItem(title, QString::number(int(subject.kind)) + QLatin1Char(':') +
                                      QString::number(subject.fieldId));
    };
    for (const Field &field : m_store.fields()) {
        if (field.id)
            add(ConditionSubject::field(*field.id), field.name);
    }
    for (const QList<ConditionSubject> &run : ConditionSubject::fixedRuns()) {
        if (m_subject->count() > 0)
            m_subject->insertSeparator(m_subject->count());
        for (const ConditionSubject &subject : run)
            add(subject, subject.title(m_store.fields()));
    }
    m_subject->setCurrentIndex(currentIndex);
}

// Deletion is deferred because an edit can lead back here while the control that caused it is
// still emitting its signal. The controls are hidden at once so they don't linger on screen until
// then. The member pointers are reset as well, since the null checks elsewhere use them to tell
// which controls exist.
void ConditionRow::clearControls()
{
    for (QWidget *control : std::as_const(m_controls)) {
        m_flow->removeWidget(control);
        control->hide();
        control->deleteLater();
    }
    m_controls.clear();
    m_textMode = nullptr;
    m_text = nullptr;
    m_spinner = nullptr;
    m_from = nullptr;
    m_to = nullptr;
}

void ConditionRow::addControl(QWidget *control)
{
    m_flow->addWidget(control);
    // Shown now, not on the layout's next turn, so Find can focus it at once.
    control->show();
    m_controls.append(control);
}

// Makes a combo box beside the subject picker, whose parent is the flow's host. `chosen` gets the
// index the user picked, and also runs when the current entry is picked again. A `current` of -1
// leaves the box without a choice.
QComboBox *ConditionRow::picker(const QString &name, const QString &title, const QStringList &items, int current,
                                std::function<void(int)> chosen)
{
    auto *box = new QComboBox(m_subject->parentWidget());
    box->setObjectName(name);
    box->setAccessibleName(title);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->addItems(items);
    box->setCurrentIndex(current);
    connect(box, &QComboBox::activated, this, std::move(chosen));
    addControl(box);
    return box;
}

void ConditionRow::rebuildControls()
{
    clearControls();
    if (!m_node)
        return;
    // The handlers for kinds other than text and date capture copies of the condition's values.
    // That holds because setNode() rebuilds the controls for those kinds on each change, so the
    // copies match what is shown. Letting such a kind update in place would leave its handlers
    // writing old values.
    const FilterNode node = *m_node;
    using namespace ConditionValues;
    switch (node.kind()) {
    case FilterNode::Case::Group:
        break;
    case FilterNode::Case::Tags:
        buildTagControls(*node.as<FilterNode::Tags>());
        break;
    case FilterNode::Case::Bool: {
        const FilterNode::Bool b = *node.as<FilterNode::Bool>();
        picker(QStringLiteral("state"), QStringLiteral("State"), titles(boolStates()), indexOf(boolStates(), b.state),
               [this, b](int i) { write(FilterNode::boolean(b.fieldId, boolStates().at(i).second)); });
        break;
    }
    case FilterNode::Case::Scale: {
        const FilterNode::Scale s = *node.as<FilterNode::Scale>();
        picker(QStringLiteral("operator"), QStringLiteral("Operator"), titles(scaleOps()), indexOf(scaleOps(), s.op),
               [this, s](int i) { write(FilterNode::scale(s.fieldId, scaleOps().at(i).second, s.value)); });
        const std::optional<QString> glyph = scaleGlyph(m_store.fields(), s.fieldId);
        QStringList values;
        for (int v = 1; v <= 5; ++v)
            values.append(scaleValueTitle(glyph, v));
        // Positions run from 0 and values from 1: a value of 4 selects index 3, and picking index
        // 3 writes 3 + 1 = 4. A value outside 1 to 5 selects nothing.
        picker(QStringLiteral("value"), QStringLiteral("Value"), values,
               s.value >= 1 && s.value <= 5 ? int(s.value) - 1 : -1,
               [this, s](int i) { write(FilterNode::scale(s.fieldId, s.op, i + 1)); });
        break;
    }
    case FilterNode::Case::Text:
        buildTextControls(*node.as<FilterNode::Text>());
        break;
    case FilterNode::Case::Orientation: {
        const auto o = node.as<FilterNode::Orientation>()->value;
        picker(QStringLiteral("orientation"), QStringLiteral("Orientation"), titles(orientations()),
               indexOf(orientations(), o), [this](int i) { write(FilterNode::orientation(orientations().at(i).second)); });
        break;
    }
    case FilterNode::Case::Date: {
        const FilterNode::Date d = *node.as<FilterNode::Date>();
        picker(QStringLiteral("operator"), QStringLiteral("Operator"), titles(dateOps()), indexOf(dateOps(), d.op),
               [this](int i) {
                   // Read from m_node when the pick is made, because date edits keep this picker
                   // in place and values captured at build time would be out of date. Both dates
                   // are passed on, even one that has no field under the new operator.
                   const FilterNode::Date now = *m_node->as<FilterNode::Date>();
                   write(FilterNode::date(now.field, dateOps().at(i).second, now.from, now.to));
               });
        const auto dateField = [this](const QString &name, const QString &title, const QDateTime &value) {
            auto *edit = new QDateEdit(m_subject->parentWidget());
            edit->setObjectName(name);
            edit->setAccessibleName(title);
            edit->setCalendarPopup(true);
            edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
            // Set before the caller connects dateChanged, so filling in the first date does not
            // count as an edit.
            edit->setDate(localDate(value));
            addControl(edit);
            return edit;
        };
        // The handlers read the condition when they run: the fields stay
        // while their dates change.
        const auto current = [this]() { return *m_node->as<FilterNode::Date>(); };
        // OnOrBefore has no start field and OnOrAfter has no end field; Between gets both with the
        // word "and" in the middle. The field left out keeps its null pointer from
        // clearControls(), which setNode() checks.
        if (d.op != FilterNode::DateOp::OnOrBefore) {
            m_from = dateField(QStringLiteral("from"), QStringLiteral("From"), d.from);
            connect(m_from, &QDateEdit::dateChanged, this, [this, current](const QDate &date) {
                const FilterNode::Date now = current();
                write(withFrom(now, onDate(date, now.from)));
            });
        }
        if (d.op == FilterNode::DateOp::Between) {
            auto *andLabel = new QLabel(QStringLiteral("and"), m_subject->parentWidget());
            andLabel->setFixedHeight(21);
            addControl(andLabel);
        }
        if (d.op != FilterNode::DateOp::OnOrAfter) {
            m_to = dateField(QStringLiteral("to"), QStringLiteral("To"), d.to);
            connect(m_to, &QDateEdit::dateChanged, this, [this, current](const QDate &date) {
                const FilterNode::Date now = current();
                write(withTo(now, onDate(date, now.to)));
            });
        }
        break;
    }
    case FilterNode::Case::Status: {
        const FilterNode::Status s = *node.as<FilterNode::Status>();
        picker(QStringLiteral("match"), QStringLiteral("Match"), titles(matchOps()), indexOf(matchOps(), s.op),
               [this, s](int i) { write(FilterNode::status(matchOps().at(i).second, s.status)); });
        QComboBox *box = picker(QStringLiteral("status"), QStringLiteral("Status"), titles(statuses()),
                                indexOf(statuses(), s.status),
                                [this, s](int i) { write(FilterNode::status(s.op, statuses().at(i).second)); });
        // Icons are matched to entries by index, which works because the box was filled from the
        // same statuses() list.
        for (int i = 0; i < statuses().size(); ++i)
            box->setItemIcon(i, ColorDot::icon(statusColor(statuses().at(i).second, palette()), 9));
        break;
    }
    case FilterNode::Case::AIStatus: {
        const FilterNode::AIStatus s = *node.as<FilterNode::AIStatus>();
        picker(QStringLiteral("match"), QStringLiteral("Match"), titles(matchOps()), indexOf(matchOps(), s.op),
               [this, s](int i) { write(FilterNode::aiStatus(matchOps().at(i).second, s.status)); });
        QComboBox *box = picker(QStringLiteral("aiStatus"), QStringLiteral("AI status"), titles(aiStatuses()),
                                indexOf(aiStatuses(), s.status),
                                [this, s](int i) { write(FilterNode::aiStatus(s.op, aiStatuses().at(i).second)); });
        for (int i = 0; i < aiStatuses().size(); ++i)
            box->setItemIcon(i, ColorDot::icon(aiColor(aiStatuses().at(i).second, palette()), 9));
        break;
    }
    }
}

// The mode picker carries the tag ids into the new condition, even when the new mode lists no tags
// and the chips are left out. Each chip holds a tag menu to swap the tag and a button to remove
// it.
void ConditionRow::buildTagControls(const FilterNode::Tags &tags)
{
    using namespace ConditionValues;
    picker(QStringLiteral("mode"), QStringLiteral("Mode"), titles(tagModes()), indexOf(tagModes(), tags.mode),
           [this, tags](int i) { write(FilterNode::tags(tags.fieldId, tagModes().at(i).second, tags.ids)); });
    if (!listsTags(tags.mode))
        return;
    for (qint64 id : chipIDs(tags.ids)) {
        auto *chip = new QWidget(m_subject->parentWidget());
        chip->setObjectName(QStringLiteral("chip-%1").arg(id));
        auto *chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(0, 0, 0, 0);
        chipRow->setSpacing(2);
        // The menu button is created with the flow's host as parent; adding it to this layout
        // moves it under the chip, so it goes away when clearControls() deletes the chip.
        chipRow->addWidget(tagMenu(tags, id));
        auto *remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("removeTag"));
        remove->setAutoRaise(true);
        remove->setIcon(FilterGlyphs::icon(FilterGlyphs::Glyph::ClearCircle, TextStyle::secondary(palette())));
        remove->setIconSize(QSize(11, 11));
        remove->setToolTip(QStringLiteral("Remove this tag"));
        connect(remove, &QToolButton::clicked, this, [this, tags, id]() {
            // Works on a copy, as the captured set is constant. With ids {3, 8}, removing 3 writes
            // {8}; removing the last tag writes an empty set and keeps the condition.
            QSet<qint64> ids = tags.ids;
            ids.remove(id);
            write(FilterNode::tags(tags.fieldId, tags.mode, ids));
        });
        chipRow->addWidget(remove);
        addControl(chip);
    }
    if (showsAddMenu(fieldTags(m_store.tags(), tags.fieldId), tags.ids)) {
        QToolButton *add = tagMenu(tags, std::nullopt);
        add->setObjectName(QStringLiteral("addTag"));
        QPalette quiet = add->palette();
        quiet.setColor(QPalette::ButtonText, TextStyle::secondary(palette()));
        add->setPalette(quiet);
        addControl(add);
    }
}

// Serves two uses: with `current` set it is a chip's button showing that tag's name, and without
// it the add button. The caller places the returned button in a layout.
QToolButton *ConditionRow::tagMenu(const FilterNode::Tags &tags, std::optional<qint64> current)
{
    using namespace ConditionValues;
    auto *button = new QToolButton(m_subject->parentWidget());
    button->setObjectName(QStringLiteral("tagMenu"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The menu's arrow would sit over the tag's name.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    if (current) {
        const auto tag = m_store.tagsByID().constFind(*current);
        // An id the store doesn't know still gets a button, titled "?", so the tag can be swapped
        // or removed.
        button->setText(tag != m_store.tagsByID().cend() ? tag->name : QStringLiteral("?"));
    } else {
        button->setText(addMenuTitle(tags.ids));
    }
    // Parented to the button because QToolButton::setMenu() does not take ownership; the menu is
    // then deleted along with it.
    auto *menu = new QMenu(button);
    for (const FieldOption &tag : menuTags(fieldTags(m_store.tags(), tags.fieldId), tags.ids, current)) {
        QAction *action = menu->addAction(tag.name);
        const std::optional<qint64> picked = tag.id;
        connect(action, &QAction::triggered, this, [this, tags, current, picked]() {
            if (!picked)
                return;
            write(FilterNode::tags(tags.fieldId, tags.mode, picking(tags.ids, current, *picked)));
        });
    }
    button->setMenu(menu);
    return button;
}

// Creates the mode picker, field and spinner empty or unset, then lets updateTextControls() fill
// them, so a fresh build and an in-place update show a condition the same way.
void ConditionRow::buildTextControls(const FilterNode::Text &text)
{
    using namespace ConditionValues;
    m_textMode = picker(QStringLiteral("mode"), QStringLiteral("Mode"), titles(textModes()),
                        indexOf(textModes(), text.mode), [this](int i) {
                            if (!m_node)
                                return;
                            const auto *t = m_node->as<FilterNode::Text>();
                            if (!t)
                                return;
                            // The pending text goes with the new mode, now.
                            const QString typed = m_draft.value_or(t->text);
                            // The draft and its timer are dropped before the write, since the text
                            // now travels in the new condition. Left in place, the draft would be
                            // committed a second time and would keep overriding the node's text in
                            // the field.
                            m_draft.reset();
                            m_commit.cancel();
                            write(FilterNode::text(t->target, textModes().at(i).second, typed));
                        });
    m_textMode->setToolTip(QStringLiteral(
        "Fuzzy forgives typos and prefixes; meaning counts synonyms and paraphrases; includes is the words themselves"));
    m_text = new QLineEdit(m_subject->parentWidget());
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setFixedWidth(kTextFieldWidth);
    m_text->setClearButtonEnabled(false);
    addControl(m_text);
    // textEdited reports the user's typing and not setText(), so showing a condition's text
    // doesn't start a draft.
    connect(m_text, &QLineEdit::textEdited, this, &ConditionRow::onTextEdited);
    connect(m_text, &QLineEdit::returnPressed, this, [this]() {
        // Without this the timer would still fire after Return. With no draft pending, Return does
        // nothing.
        m_commit.cancel();
        commitDraft();
    });
    m_spinner = new MiniSpinner(m_subject->parentWidget());
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setToolTip(QStringLiteral(u"Matching\u2026"));
    addControl(m_spinner);
    // Must come last: it uses all three controls, and addControl() has just shown the spinner,
    // which should be visible only during a search.
    updateTextControls(text);
}

// Can run while the user is typing. m_text and m_textMode are created and cleared together, so the
// one null check covers both.
void ConditionRow::updateTextControls(const FilterNode::Text &text)
{
    if (!m_text)
        return;
    {
        const QSignalBlocker block(m_textMode);
        m_textMode->setCurrentIndex(indexOf(ConditionValues::textModes(), text.mode));
    }
    m_text->setPlaceholderText(text.mode == FilterNode::TextMode::Meaning
                                   ? QStringLiteral("what it shows, in a few words")
                                   : QStringLiteral("words to find"));
    // A pending draft wins over the condition's text: if the node says "cat" and the user has
    // typed "cats", the field stays at "cats".
    const QString shown = m_draft.value_or(text.text);
    // Setting equal text would still move the cursor to the end and clear the selection and undo
    // history.
    if (m_text->text() != shown)
        m_text->setText(shown);
    updateSpinner();
}

void ConditionRow::updateSpinner()
{
    if (m_spinner)
        m_spinner->setVisible(m_browser.isSearching());
}

// Each keystroke replaces the draft and restarts the wait: keys at 0, 200 and 350 ms lead to one
// commit at 650 ms. The searching flag is raised at once, so the spinner shows during the wait.
void ConditionRow::onTextEdited(const QString &text)
{
    m_draft = text;
    if (!m_browser.isSearching())
        m_browser.beginSearching();
    m_commit.cancel();
    m_commit = Scheduler::shared().after(kCommitDelay, this, [this]() { commitDraft(); });
}

// Does nothing when the draft has already been taken. Otherwise the draft stays in m_draft,
// because the editor's commit is expected to collect it through takeDraft(); clearing it here
// would lose the text.
void ConditionRow::commitDraft()
{
    if (!m_draft)
        return;
    m_editor.commit();
}

} // namespace frondel
