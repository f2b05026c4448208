/*
 * Shows or edits one text property of a target's clips, keeping a draft beside the seed it started
 * from and writing only when the two differ. Typing updates the draft and restarts a timer; the
 * timer, Return, hiding, a change of scope and destruction all end in commit(), which writes
 * through the target. In the other direction, takeFromTarget() loads a changed stored value into
 * the widgets and resets draft and seed. The constructor makes one of three widgets, and later
 * code tells them apart by null checks.
 */
#include "Views/Inspector/TextPropertyBlock.h"

#include "Store/PropertyTargets.h"
#include "Views/Common/ChangeNotesList.h"
#include "Views/Common/ManualMark.h"
#include "Views/Common/MixedMark.h"
#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace frondel {

namespace {

const QString kMixedTip = QStringLiteral("The selected clips have different values here");

} // namespace

TextPropertyBlock::TextPropertyBlock(const Field &field, const PropertyTarget &target, bool editable, QWidget *parent)
    : QWidget(parent), m_field(field), m_target(target), m_editable(editable)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto *header = new QHBoxLayout();
    header->setSpacing(6);
    auto *title = new QLabel(field.name.toUpper(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(TextStyle::sized(10, QFont::DemiBold));
    title->setToolTip(field.description);
    TextStyle::setColor(title, TextStyle::tertiary(palette()));
    header->addWidget(title);
    if (field.aiMode == FieldAIMode::Manual)
        header->addWidget(new ManualMark(this));
    m_mixed = new MixedMark(this);
    header->addWidget(m_mixed);
    header->addStretch(1);
    column->addLayout(header);

    const QFont callout = TextStyle::font(TextStyle::Style::Callout);
    if (editable && field.multiline) {
        m_text = new QPlainTextEdit(this);
        m_text->setFont(callout);
        // Tab moves on to the next widget, as in a single-line field, and inserts no tab
        // character.
        m_text->setTabChangesFocus(true);
        m_text->installEventFilter(this);
        // This signal also fires for setPlainText, so m_updating keeps a refresh from counting as
        // typing. The height is fitted in both cases.
        connect(m_text, &QPlainTextEdit::textChanged, this, [this]() {
            if (!m_updating)
                onTextEdited(m_text->toPlainText());
            fitTextHeight();
        });
        column->addWidget(m_text);
    } else if (editable) {
        m_line = new QLineEdit(this);
        m_line->setFont(callout);
        m_line->installEventFilter(this);
        // textEdited: only the user's typing, never a refresh.
        connect(m_line, &QLineEdit::textEdited, this, &TextPropertyBlock::onTextEdited);
        column->addWidget(m_line);
    } else {
        m_readout = new QLabel(this);
        m_readout->setWordWrap(true);
        m_readout->setTextFormat(Qt::PlainText);
        m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(m_readout);
    }
    m_notes = new ChangeNotesList(this);
    column->addWidget(m_notes);
    // Must come last, as it uses the widgets made above. Forced, because an unset value could look
    // unchanged and skip the first load.
    takeFromTarget(true);
}

TextPropertyBlock::~TextPropertyBlock()
{
    // The block going away saves what was typed.
    commit();
}

QWidget *TextPropertyBlock::editor() const
{
    if (m_line)
        return m_line;
    return m_text;
}

// The order matters: once the target is replaced, a late commit would write the old clips' text to
// the new ones. Within the same scope nothing is saved here, and unsaved typing stays unless the
// stored value changed.
void TextPropertyBlock::setTarget(const PropertyTarget &target)
{
    if (target.scope != m_target.scope)
        commit(); // through the old target, onto the clips it was typed for
    PropertyTargets::replace(m_target, target);
    takeFromTarget(false);
}

std::optional<QString> TextPropertyBlock::stored() const
{
    // A field without an id looks up -1. A value of another kind than text counts as not set.
    const auto value = m_target.scalars.constFind(m_field.id.value_or(-1));
    if (value != m_target.scalars.cend() && value->kind() == PropertyValue::Kind::Text)
        return value->textValue();
    return std::nullopt;
}

bool TextPropertyBlock::isMixed() const
{
    return m_target.mixedScalarFields.contains(m_field.id.value_or(-1));
}

QString TextPropertyBlock::placeholder() const
{
    if (isMixed())
        return QStringLiteral("Multiple values");
    return m_field.multiline ? QStringLiteral("Write a paragraph…") : QStringLiteral("—");
}

void TextPropertyBlock::takeFromTarget(bool force)
{
    const std::optional<QString> text = stored();
    const bool mixed = isMixed();
    m_mixed->setVisible(mixed);
    m_notes->setNotes(m_target.notes(m_field.id.value_or(-1)));
    if (m_line)
        m_line->setPlaceholderText(placeholder());
    if (m_text)
        m_text->setPlaceholderText(placeholder());
    if (m_readout) {
        if (text) {
            m_readout->setText(*text);
            m_readout->setFont(TextStyle::font(TextStyle::Style::Callout));
            m_readout->setToolTip(QString());
            TextStyle::setColor(m_readout, palette().color(QPalette::WindowText));
        } else {
            m_readout->setText(QStringLiteral("—"));
            m_readout->setFont(TextStyle::font(TextStyle::Style::Caption));
            m_readout->setToolTip(mixed ? kMixedTip : QStringLiteral("Not set"));
            TextStyle::setColor(m_readout, TextStyle::tertiary(palette()));
        }
    }
    // A refresh that brings the same value leaves the typing alone. With "Dusk" stored and "Dusk
    // sh" typed, another "Dusk" stops here, while "Dawn" replaces the draft and reports the lost
    // typing.
    if (!force && text == m_takenStored && mixed == m_takenMixed)
        return;
    // Has to be worked out before draft and seed are overwritten below, after which they are
    // equal.
    const bool droppedTyping = m_draft != m_seed;
    m_takenStored = text;
    m_takenMixed = mixed;
    m_draft = text.value_or(QString());
    m_seed = m_draft;
    m_updating = true;
    // Setting equal text again would move the cursor, so it is skipped.
    if (m_line && m_line->text() != m_draft)
        m_line->setText(m_draft);
    if (m_text && m_text->toPlainText() != m_draft)
        m_text->setPlainText(m_draft);
    m_updating = false;
    fitTextHeight();
    if (droppedTyping)
        emit unsavedTextChanged();
}

void TextPropertyBlock::onTextEdited(const QString &text)
{
    m_draft = text;
    scheduleSave();
    emit unsavedTextChanged();
}

// No result means nothing to save, which differs from a clear: blank text over a stored value asks
// to remove it, and "  Dusk " is saved as "Dusk". The comparison uses the untrimmed draft.
std::optional<PropertyDraft::ScalarEdit> TextPropertyBlock::unsavedEdit() const
{
    if (m_draft == m_seed)
        return std::nullopt;
    const QString trimmed = m_draft.trimmed();
    if (trimmed.isEmpty())
        return PropertyDraft::ScalarEdit::clear();
    return PropertyDraft::ScalarEdit::set(PropertyValue::text(trimmed));
}

void TextPropertyBlock::scheduleSave()
{
    // Each keystroke drops the pending save and starts the delay anew, so a run of typing is
    // written once, after it pauses.
    m_saveTask.cancel();
    m_saveTask = Scheduler::shared().after(kSaveDelay, this, [this]() { commit(); });
}

void TextPropertyBlock::commit()
{
    m_saveTask.cancel();
    m_saveTask = {};
    if (m_draft == m_seed)
        return;
    const PropertyDraft::ScalarEdit edit = *unsavedEdit();
    // Set before the write, so a refresh during setScalar does not report the text as dropped, and
    // a further commit from hiding or destruction finds nothing to save.
    m_seed = m_draft;
    // The target may rebuild this block's panel; copy what is needed first.
    const PropertyTarget target = m_target;
    target.setScalar(m_field, edit.value());
}

void TextPropertyBlock::fitTextHeight()
{
    if (!m_text)
        return;
    // 3 to 8 lines, growing with the text.
    const QFontMetrics metrics(m_text->font());
    // One line still gets the height of 3, 5 lines get 5, and 12 get 8. The frame and document
    // margins are added for both top and bottom.
    const int lines = qBound(3, int(m_text->document()->lineCount()), 8);
    const int frame = 2 * m_text->frameWidth() + int(2 * m_text->document()->documentMargin());
    m_text->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

bool TextPropertyBlock::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_line || watched == m_text) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // In the multi-line editor, Shift or Alt with Return passes through to the editor.
            // Plain Return saves and is consumed, so no line break is inserted.
            if (m_text && (key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)))
                return false; // a new line
            commit();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // Escape only gives up the focus; the draft and its pending save remain.
            static_cast<QWidget *>(watched)->clearFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TextPropertyBlock::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, such as minimising, and leaves the draft to
    // its timer. A hide from within the program saves at once.
    if (!event->spontaneous())
        commit();
    QWidget::hideEvent(event);
}

} // namespace frondel
