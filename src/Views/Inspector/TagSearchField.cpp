/*
 * Turns typed text into a tag on the target's clips: the text is trimmed, matched against the
 * property's tags, listed as row buttons and handed to the target's addTag by a click or by
 * Return. setContext supplies the tags, target and property id that the rest reads, so it must run
 * before the first pick; until then the id is -1. While the list is open, typing, a changed
 * context and a finished pick lead to rebuildDropdown, which replaces the rows. Focus in the line
 * and the pointer over the dropdown, both watched in eventFilter, decide together when the list
 * closes.
 */
#include "Views/Inspector/TagSearchField.h"

#include "Support/TagPalette.h"
#include "Views/Common/ChangeNotesList.h"
#include "Views/Common/TextStyle.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

namespace {

// The 7-point dot of a row: the tag's colour, or a faint secondary one.
class TagDot final : public QWidget
{
public:
    TagDot(std::optional<QColor> color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(7, 7);
        // Mouse events pass through to the row button, so the dot belongs to its click area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_color.value_or(TextStyle::secondary(palette()));
        // Only a tag without a colour is faded; a real colour keeps its own alpha.
        if (!m_color)
            color.setAlphaF(0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(rect());
    }

private:
    std::optional<QColor> m_color;
};

// A flat row button that fills with the accent colour at 0.15 under the
// pointer.
QPushButton *rowButton(QWidget *parent)
{
    // A row must not disturb the line edit: without NoFocus a click would take the focus from it,
    // and with autoDefault on, a dialog could make the row its default button.
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    QColor hover = parent->palette().color(QPalette::Highlight);
    hover.setAlphaF(0.15);
    // The colour needs the HexArgb form, because the plain name drops the alpha: 0.15 becomes the
    // leading 26 in "#26rrggbb".
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 4px 8px; }"
                                         "QPushButton:hover { background: %1; }")
                              .arg(hover.name(QColor::HexArgb)));
    return button;
}

// A line of information in the dropdown. Being a label and not a button, it can't be picked and
// row() does not find it.
QLabel *quietLine(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyle::font(TextStyle::Style::Caption2));
    label->setContentsMargins(8, 4, 8, 4);
    TextStyle::setColor(label, TextStyle::tertiary(parent->palette()));
    return label;
}

// Paints the plus.circle.fill symbol before the create row's text.
class PlusSymbol final : public QWidget
{
public:
    explicit PlusSymbol(QWidget *parent) : QWidget(parent)
    {
        // The square is as high as the caption font's ascent, so it scales with the text beside
        // it.
        const int side = QFontMetrics(TextStyle::font(TextStyle::Style::Caption)).ascent();
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ChangeNotesList::paintSymbol(painter, QStringLiteral("plus.circle.fill"), rect(),
                                     palette().color(QPalette::Highlight));
    }
};

// A frame filled with rounded corners, with a hairline border when given.
// Painted rather than styled: a panel over a whole library's selection
// makes a search field per select property at once, and a style sheet of
// its own costs each widget a style.
class RoundedBox final : public QFrame
{
public:
    RoundedBox(QColor fill, std::optional<QColor> border, QWidget *parent)
        : QFrame(parent), m_fill(fill), m_border(border)
    {
        // One pixel on each side is kept free, so child widgets laid out inside don't cover the
        // border.
        if (border)
            setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_fill);
        if (m_border)
            painter.setPen(QPen(*m_border, 1));
        else
            painter.setPen(Qt::NoPen);
        // A pen 1 wide is centred on its path, so the path moves in by half of that. In a box 100
        // wide it runs from 0.5 to 99.5 and the stroke covers 0 to 100, with nothing cut off at
        // the edge.
        const qreal inset = m_border ? 0.5 : 0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
    }

private:
    QColor m_fill;
    std::optional<QColor> m_border;
};

} // namespace

TagSearchField::TagSearchField(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    QColor fill = TextStyle::quaternary(palette());
    fill.setAlphaF(fill.alphaF() * 0.5);
    auto *box = new RoundedBox(fill, std::nullopt, this);
    box->setObjectName(QStringLiteral("searchBox"));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(4);
    auto *glass = new QLabel(QStringLiteral("⌕"), box);
    glass->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(glass, TextStyle::secondary(palette()));
    line->addWidget(glass);
    m_line = new QLineEdit(box);
    m_line->setFrame(false);
    m_line->setPlaceholderText(QStringLiteral("Search or add…"));
    m_line->setFont(TextStyle::font(TextStyle::Style::Caption));
    QPalette clear = m_line->palette();
    // The line edit would paint its own background over the rounded box; a transparent base lets
    // the box's fill show through.
    clear.setColor(QPalette::Base, Qt::transparent);
    m_line->setPalette(clear);
    m_line->installEventFilter(this);
    line->addWidget(m_line, 1);
    column->addWidget(box);

    m_dropdown = new RoundedBox(palette().color(QPalette::Base), TextStyle::quaternary(palette()), this);
    m_dropdown->setObjectName(QStringLiteral("dropdown"));
    // Hover events are not sent without this attribute; eventFilter takes them as well as plain
    // Enter and Leave.
    m_dropdown->setAttribute(Qt::WA_Hover);
    m_dropdown->installEventFilter(this);
    m_rows = new QVBoxLayout(m_dropdown);
    m_rows->setContentsMargins(1, 2, 1, 2);
    m_rows->setSpacing(0);
    // Starts hidden to agree with m_showsDropdown, which starts false; setShowsDropdown changes
    // the two together.
    m_dropdown->hide();
    column->addWidget(m_dropdown);

    // textChanged also fires when code clears the line, so the list follows Escape and picks as
    // well as typing. A closed list is skipped, since opening it rebuilds it anyway.
    connect(m_line, &QLineEdit::textChanged, this, [this]() {
        if (m_showsDropdown)
            rebuildDropdown();
    });
}

void TagSearchField::setContext(const QList<FieldOption> &fieldTags, const PropertyTarget &target, qint64 fieldId)
{
    // Compared before the members are overwritten. An equal context keeps the existing rows, so a
    // refresh does not replace a button in the middle of a press. The count takes part because the
    // "apply to all" note prints it; the property id does not, because no row holds it and pick
    // reads it at the click.
    const bool same = fieldTags == m_fieldTags && target.assignedTagIDs == m_target.assignedTagIDs
                      && target.partialTagIDs == m_target.partialTagIDs && target.count == m_target.count;
    m_fieldTags = fieldTags;
    m_target = target;
    m_fieldId = fieldId;
    if (!same && m_showsDropdown)
        rebuildDropdown();
}

// Only the ends are trimmed, so " \tNight shoot " gives "Night shoot" with its inner space. Text
// made of blanks alone moves begin up to end and gives an empty string.
QString TagSearchField::query(const QString &search)
{
    qsizetype begin = 0;
    qsizetype end = search.size();
    const auto blank = [](QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\t'); };
    while (begin < end && blank(search.at(begin)))
        ++begin;
    while (end > begin && blank(search.at(end - 1)))
        --end;
    return search.mid(begin, end - begin);
}

// Works in two passes, because a tag is assigned by id but left out by name: another option with
// the same name as an assigned one disappears too, wherever it stands in the list. With Day (1),
// Night (2) and Daylight (3), 1 assigned and the query "day", the result is Daylight alone. List
// order is kept.
QList<FieldOption> TagSearchField::suggestions(const QList<FieldOption> &fieldTags, const QSet<qint64> &assigned,
                                               const QString &query)
{
    QSet<QString> taken;
    for (const FieldOption &tag : fieldTags) {
        // An option without an id can't be looked up as assigned; it is left out only if it shares
        // its name with one that is.
        if (tag.id && assigned.contains(*tag.id))
            taken.insert(tag.name);
    }
    QList<FieldOption> out;
    for (const FieldOption &tag : fieldTags) {
        if (taken.contains(tag.name))
            continue;
        if (!query.isEmpty() && !tag.name.contains(query, Qt::CaseInsensitive))
            continue;
        out.append(tag);
    }
    return out;
}

std::optional<FieldOption> TagSearchField::exactMatch(const QList<FieldOption> &fieldTags, const QString &query)
{
    // An empty query names no tag, so callers can treat "no match" and "nothing typed" alike.
    if (query.isEmpty())
        return std::nullopt;
    for (const FieldOption &tag : fieldTags) {
        if (QString::compare(tag.name, query, Qt::CaseInsensitive) == 0)
            return tag;
    }
    return std::nullopt;
}

QStringList TagSearchField::dropdownTexts() const
{
    return m_shownTexts;
}

QPushButton *TagSearchField::row(const QString &text) const
{
    for (QPushButton *button : m_dropdown->findChildren<QPushButton *>()) {
        // Replaced rows remain children of the dropdown until their deferred deletion, so they are
        // skipped by their mark. The text compared is the bare tag name, without the "on some"
        // note.
        if (button->property("rowText").toString() == text && !button->property("stale").toBool())
            return button;
    }
    return nullptr;
}

// Tries the most certain meaning first: a tag with exactly this name, then a single tag containing
// the text, then a new tag. With Day and Daylight both free, "day" picks Day although two tags
// contain it, "light" picks Daylight, and "ay" fits both and so creates a tag "ay".
void TagSearchField::submit()
{
    const QString q = query(m_line->text());
    if (q.isEmpty())
        return;
    if (const std::optional<FieldOption> exact = exactMatch(m_fieldTags, q)) {
        // An empty query returns every free tag, so a name missing from the result is taken. This
        // applies the same name rule as the dropdown.
        const QList<FieldOption> untaken = suggestions(m_fieldTags, m_target.assignedTagIDs, QString());
        const bool taken = std::none_of(untaken.cbegin(), untaken.cend(),
                                        [&](const FieldOption &tag) { return tag.name == exact->name; });
        if (taken) {
            // The tag is already on every clip, so nothing is written; the text is just cleared.
            m_line->clear();
            return;
        }
        pick(*exact);
        return;
    }
    const QList<FieldOption> matches = suggestions(m_fieldTags, m_target.assignedTagIDs, q);
    if (matches.size() == 1) {
        pick(matches.first());
        return;
    }
    create();
}

// Does not look for an existing tag of this name itself. Both ways here have ruled one out:
// submit() handles an exact match earlier, and the create row is shown only when there is none.
void TagSearchField::create()
{
    const QString q = query(m_line->text());
    if (q.isEmpty())
        return;
    // The call runs on a local copy, so setContext may replace m_target while addTag is still
    // working.
    const PropertyTarget target = m_target;
    target.addTag(q, m_fieldId);
    afterAdd();
}

void TagSearchField::pick(const FieldOption &tag)
{
    const PropertyTarget target = m_target;
    target.addTag(tag.name, m_fieldId);
    afterAdd();
}

void TagSearchField::afterAdd()
{
    // The field keeps the focus and the dropdown stays for the next pick.
    m_line->clear();
    m_line->setFocus(Qt::OtherFocusReason);
    // Called even when the list is open, because it also rebuilds the rows. Clearing an already
    // empty line emits no textChanged, so a pick made without typing would otherwise leave the old
    // rows.
    setShowsDropdown(true);
}

void TagSearchField::setShowsDropdown(bool shows)
{
    // Comes before the early return so that asking for an open list refreshes it, and so that a
    // closed one has its rows before it becomes visible.
    if (shows)
        rebuildDropdown();
    if (shows == m_showsDropdown)
        return;
    m_showsDropdown = shows;
    m_dropdown->setVisible(shows);
    // A hidden list can't hold the pointer. A flag left set would stop the next loss of focus from
    // closing the list.
    if (!shows)
        m_pointerInDropdown = false;
}

void TagSearchField::rebuildDropdown()
{
    // Rows go later: one of them may be the button whose click is running.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The mark lets row() ignore the widget from now on, and hiding it takes it off the
            // screen before the event loop deletes it.
            widget->setProperty("stale", true);
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the layout item to the caller; deleting it does not delete the widget it
        // held.
        delete item;
    }
    m_shownTexts.clear();
    const QString q = query(m_line->text());
    const QList<FieldOption> matches = suggestions(m_fieldTags, m_target.assignedTagIDs, q);
    // Checked against all tags, including taken ones that matches leaves out, so a name already on
    // every clip is not offered for creation.
    const bool createRow = !q.isEmpty() && !exactMatch(m_fieldTags, q);
    // With 11 matches, 8 become rows and the line below says "3 more".
    for (int i = 0; i < matches.size() && i < kShownSuggestions; ++i) {
        const FieldOption tag = matches.at(i);
        QPushButton *button = rowButton(m_dropdown);
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(8, 4, 8, 4);
        line->setSpacing(6);
        line->addWidget(new TagDot(TagPalette::color(tag.colorHex), button));
        auto *name = new QLabel(tag.name, button);
        name->setTextFormat(Qt::PlainText);
        name->setFont(TextStyle::font(TextStyle::Style::Caption));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(name);
        QString text = tag.name;
        if (tag.id && m_target.partialTagIDs.contains(*tag.id)) {
            const QString noteText = QStringLiteral("on some — apply to all %1").arg(m_target.count);
            auto *note = new QLabel(noteText, button);
            note->setFont(TextStyle::font(TextStyle::Style::Caption2));
            note->setAttribute(Qt::WA_TransparentForMouseEvents);
            TextStyle::setColor(note, TextStyle::secondary(palette()));
            line->addWidget(note);
            text += QStringLiteral(" · ") + noteText;
        }
        line->addStretch(1);
        // A push button takes its size from its own text and icon, and this one has neither; the
        // minimum height makes room for the labels laid out inside it.
        button->setMinimumHeight(line->sizeHint().height());
        button->setProperty("rowText", tag.name);
        // The lambda holds its own copy of the option, so the row does not depend on m_fieldTags,
        // which setContext replaces.
        connect(button, &QPushButton::clicked, this, [this, tag]() { pick(tag); });
        m_rows->addWidget(button);
        m_shownTexts << text;
    }
    if (matches.size() > kShownSuggestions) {
        const QString more = QStringLiteral("%1 more — keep typing…").arg(matches.size() - kShownSuggestions);
        m_rows->addWidget(quietLine(more, m_dropdown));
        m_shownTexts << more;
    }
    if (createRow) {
        if (!matches.isEmpty()) {
            auto *divider = new QFrame(m_dropdown);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            TextStyle::setColor(divider, TextStyle::quaternary(palette()));
            m_rows->addWidget(divider);
            m_shownTexts << QStringLiteral("---");
        }
        const QString label = QStringLiteral("Create “%1”").arg(q);
        QPushButton *button = rowButton(m_dropdown);
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(8, 5, 8, 5);
        line->setSpacing(6);
        line->addWidget(new PlusSymbol(button));
        auto *text = new QLabel(label, button);
        text->setTextFormat(Qt::PlainText);
        text->setFont(TextStyle::font(TextStyle::Style::Caption));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(text);
        line->addStretch(1);
        button->setMinimumHeight(line->sizeHint().height());
        button->setProperty("rowText", label);
        // create() reads the line edit again at the click; the label only displays the name.
        connect(button, &QPushButton::clicked, this, &TagSearchField::create);
        m_rows->addWidget(button);
        m_shownTexts << label;
    }
    // Text with no match and no create row means exactMatch found a tag that suggestions left out,
    // so it is on every clip. Without text, no free tag remains.
    if (matches.isEmpty() && !createRow) {
        const QString none = q.isEmpty() ? QStringLiteral("No more tags here.") : QStringLiteral("Already tagged.");
        m_rows->addWidget(quietLine(none, m_dropdown));
        m_shownTexts << none;
    }
}

bool TagSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_line) {
        switch (event->type()) {
        case QEvent::FocusIn:
            setShowsDropdown(true);
            break;
        case QEvent::FocusOut:
            // A press inside the list may take the focus away first; closing now would hide the
            // row before its click arrives. The Leave branch below closes the list later.
            if (!m_pointerInDropdown)
                setShowsDropdown(false);
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                submit();
                return true;
            }
            if (key == Qt::Key_Escape) {
                // Clearing the focus is not enough to close the list, as FocusOut leaves it open
                // while the pointer is inside, so it is closed explicitly.
                m_line->clear();
                m_line->clearFocus();
                setShowsDropdown(false);
                return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (watched == m_dropdown) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            m_pointerInDropdown = true;
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            m_pointerInDropdown = false;
            // Catches up on the close that FocusOut put off; with the focus still in the line, the
            // list stays open.
            if (!m_line->hasFocus())
                setShowsDropdown(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace frondel
