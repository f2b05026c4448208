/*
 * Shows one property's details and saves edits of its description after a pause. setField brings
 * in the property and stores it as m_field, the copy that later edits are compared with. A text
 * change ends in onTextChanged, which restarts the wait; when it runs out, commit decides whether
 * the text is worth writing and passes a changed copy of the field to the store. Hiding or
 * destroying the widget runs a waiting commit early, while dropPending and a change of property
 * discard it.
 */
#include "Views/Properties/PropertyHeader.h"

#include "Store/LibraryStore.h"
#include "Views/Common/ManualMark.h"
#include "Views/Common/PropertyTypeStyle.h"
#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace frondel {

namespace {

// The small capsule of the type label and the manual badge.
QString pillStyle(const QPalette &palette)
{
    // Halves the alpha the colour already has, so 0.2 becomes 0.1. Both colours are written as
    // #AARRGGBB, since the plain #RRGGBB form would lose the transparency.
    QColor fill = TextStyle::quaternary(palette);
    fill.setAlphaF(fill.alphaF() * 0.5);
    return QStringLiteral("background: %1; border-radius: 8px; padding: 2px 7px; color: %2;")
        .arg(fill.name(QColor::HexArgb), TextStyle::secondary(palette).name(QColor::HexArgb));
}

} // namespace

PropertyHeader::PropertyHeader(LibraryStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(7);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    m_name = new QLabel(this);
    m_name->setFont(TextStyle::font(TextStyle::Style::Headline));
    row->addWidget(m_name);
    m_type = new QLabel(this);
    m_type->setFont(TextStyle::font(TextStyle::Style::Caption));
    m_type->setStyleSheet(pillStyle(palette()));
    row->addWidget(m_type);

    m_manual = new QWidget(this);
    m_manual->setObjectName(QStringLiteral("manualBadge"));
    m_manual->setToolTip(QStringLiteral("Yours to fill — the AI never sees it"));
    m_manual->setAttribute(Qt::WA_StyledBackground);
    // The object name limits the style to the badge itself; a bare rule would also give the labels
    // inside it a background and padding.
    m_manual->setStyleSheet(QStringLiteral("QWidget#manualBadge { %1 }").arg(pillStyle(palette())));
    auto *manualRow = new QHBoxLayout(m_manual);
    // The same 7 and 2 pixels as the padding in pillStyle, so the badge matches the type label.
    manualRow->setContentsMargins(7, 2, 7, 2);
    manualRow->setSpacing(3);
    manualRow->addWidget(new ManualMark(m_manual));
    auto *manualText = new QLabel(QStringLiteral("Manual"), m_manual);
    manualText->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(manualText, TextStyle::secondary(palette()));
    manualRow->addWidget(manualText);
    row->addWidget(m_manual);
    row->addStretch(1);

    m_edit = new QPushButton(QStringLiteral("Edit…"), this);
    m_edit->setToolTip(QStringLiteral("Name, type, description — and whether it's manual"));
    // The callback is looked up at each click, so the owner may set it after construction or leave
    // it empty.
    connect(m_edit, &QPushButton::clicked, this, [this]() {
        if (onEdit)
            onEdit();
    });
    row->addWidget(m_edit);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_delete->setToolTip(QStringLiteral("Remove the property; its tags move to the Tags property"));
    connect(m_delete, &QPushButton::clicked, this, [this]() {
        if (onDelete)
            onDelete();
    });
    row->addWidget(m_delete);
    for (QPushButton *button : {m_edit, m_delete}) {
        button->setFont(TextStyle::font(TextStyle::Style::Callout));
        button->setAutoDefault(false);
    }
    column->addLayout(row);

    m_editor = new QPlainTextEdit(this);
    m_editor->setPlaceholderText(QString::fromUtf8(kPlaceholder));
    m_editor->setFixedHeight(52);
    m_editor->setTabChangesFocus(true);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &PropertyHeader::onTextChanged);
    column->addWidget(m_editor);

    auto *caption = new QLabel(QStringLiteral("Shown as a tooltip everywhere this property appears, and read by "
                                              "search: it's how the index understands what this property means. "
                                              "Write it for a stranger."),
                               this);
    caption->setWordWrap(true);
    caption->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(caption, TextStyle::secondary(palette()));
    column->addWidget(caption);
}

// Has to happen in the destructor's body, where m_editor, m_field and the handle still exist; the
// child widgets are deleted later, by the base class.
PropertyHeader::~PropertyHeader()
{
    // Text typed just before the page went away is kept.
    if (m_saveTask.isActive()) {
        m_saveTask.cancel();
        commit();
    }
}

// Replaces m_field first, so that whatever follows compares with the new copy. For the same
// property the editor is left alone when its trimmed text already equals the new description:
// after "Beach " is saved as "Beach", the copy that comes back does not remove the space or move
// the cursor.
void PropertyHeader::setField(const Field &field)
{
    // The first call counts as another property, whatever its id, because m_field holds nothing
    // real before it.
    const bool another = !m_hasField || field.id != m_field.id;
    const Field previous = std::exchange(m_field, field);
    m_hasField = true;

    const int side = QFontMetrics(TextStyle::sized(15)).height();
    m_icon->setPixmap(PropertyTypeStyle::icon(field.type).pixmap(side, side));
    m_name->setText(field.name);
    m_type->setText(PropertyTypeStyle::label(field.type));
    m_manual->setVisible(field.aiMode == FieldAIMode::Manual);

    if (another) {
        // Text typed for the previous property within the delay is dropped.
        m_saveTask.cancel();
        m_userEdited = false;
        showText(field.description);
        return;
    }
    // The same property again (after a save, or changed elsewhere). Its
    // newer description replaces the editor's text unless the user is
    // editing; text the user typed stays as typed after its own save.
    if (!m_userEdited && field.description != previous.description
        && field.description != m_editor->toPlainText().trimmed())
        showText(field.description);
}

void PropertyHeader::showText(const QString &text)
{
    if (m_editor->toPlainText() == text) {
        // No change signal comes; the stored text still gets its trim.
        onTextChanged();
        return;
    }
    // textChanged is emitted inside setPlainText, so the flag needs to be up only for that call;
    // onTextChanged then starts the wait without marking a user edit.
    m_settingText = true;
    m_editor->setPlainText(text);
    m_settingText = false;
}

void PropertyHeader::onTextChanged()
{
    if (!m_settingText)
        m_userEdited = true;
    // Each change starts the full wait again: keystrokes at 0 and 300 ms lead to one save at 800
    // ms.
    m_saveTask.cancel();
    m_saveTask = Scheduler::shared().after(kSaveDelay, this, [this]() { commit(); });
}

// Runs from the timer, from hideEvent, from the destructor or by a direct call. Cancelling the
// wait first means a direct call is not followed by a second, timed one.
void PropertyHeader::commit()
{
    m_saveTask.cancel();
    if (!m_hasField)
        return;
    const QString text = m_editor->toPlainText();
    // Without a user edit a write can still happen, to trim stored text: a stored " Sun " shown
    // unchanged equals m_field.description untrimmed, passes the check below and is written as
    // "Sun".
    const QString trimmed = text.trimmed();
    // Without a user edit the editor holds the stored description (taken up
    // above); anything else would be stale text, never written.
    if (trimmed == m_field.description || (!m_userEdited && text != m_field.description)) {
        m_userEdited = false;
        return;
    }
    // The other members go back to the store as setField last delivered them. m_field itself stays
    // as it is until setField brings the saved copy.
    Field copy = m_field;
    copy.description = trimmed;
    // Cleared before the store is called, so a setField arriving during the update finds no
    // unsaved edit.
    m_userEdited = false;
    m_store.updateField(copy);
}

// Leaves the editor's text in place. With no wait running, a later hide or destruction writes
// nothing.
void PropertyHeader::dropPending()
{
    m_saveTask.cancel();
    m_userEdited = false;
}

void PropertyHeader::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A running wait is the sign of unsaved text; without one, hiding does not touch the store.
    if (m_saveTask.isActive()) {
        m_saveTask.cancel();
        commit();
    }
}

} // namespace frondel
