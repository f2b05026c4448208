/*
 * Builds a titled plain-text editor and keeps it in step with the draft's description. Typing goes
 * to the draft, whose change signal leads back into showDraft(), where equal text ends the round
 * trip. The editor has one change signal for typing and for programmatic changes alike, so
 * m_updating tells the two apart.
 */
#include "Views/Inspector/DraftTextBox.h"

#include "Store/PropertyDraft.h"
#include "Views/Common/MixedMark.h"
#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace frondel {

DraftTextBox::DraftTextBox(PropertyDraft &draft, const QString &base, const QString &title, const QString &placeholder,
                           bool mixed, QWidget *parent)
    : QWidget(parent), m_draft(&draft), m_base(base)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *header = new QHBoxLayout();
    header->setSpacing(6);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setFont(TextStyle::sized(11, QFont::Bold));
    header->addWidget(titleLabel);
    if (mixed)
        header->addWidget(new MixedMark(this));
    header->addStretch(1);
    column->addLayout(header);

    m_editor = new QPlainTextEdit(this);
    m_editor->setFont(TextStyle::font(TextStyle::Style::Body));
    m_editor->setFixedHeight(80);
    m_editor->setTabChangesFocus(true);
    // The placeholder shows only while the shown text is empty.
    m_editor->setPlaceholderText(placeholder);
    m_editor->installEventFilter(this);
    column->addWidget(m_editor);
    showDraft();
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this]() {
        if (m_updating || !m_draft)
            return;
        const QString text = m_editor->toPlainText();
        // With a base of "Beach", typing "Beach!" makes that the pending text; deleting the "!"
        // matches the base again and leaves nothing pending.
        if (text == m_base)
            m_draft->setDescription(std::nullopt);
        else
            m_draft->setDescription(text);
    });
    connect(&draft, &PropertyDraft::descriptionChanged, this, &DraftTextBox::showDraft);
}

void DraftTextBox::showDraft()
{
    const QString shown = m_draft && m_draft->description() ? *m_draft->description() : m_base;
    // setPlainText() resets the cursor and the undo history, so text that was just typed must not
    // be set again.
    if (m_editor->toPlainText() == shown)
        return;
    // textChanged fires inside setPlainText(); without the flag the handler would write the shown
    // text to the draft as if typed.
    m_updating = true;
    m_editor->setPlainText(shown);
    m_updating = false;
}

bool DraftTextBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_editor->clearFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace frondel
