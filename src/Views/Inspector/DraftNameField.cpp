/*
 * Binds a line edit to the name held by a draft, in both directions. Typing goes into the draft,
 * and the draft's change signal brings its name, or the base text, back through showDraft(). The
 * edit handler listens to textEdited, which setText() does not emit, so a refresh from the draft
 * is not taken for typing.
 */
#include "Views/Inspector/DraftNameField.h"

#include "Store/PropertyDraft.h"
#include "Views/Common/TextStyle.h"

#include <QKeyEvent>

namespace frondel {

DraftNameField::DraftNameField(PropertyDraft &draft, const QString &base, const QString &prompt, QWidget *parent)
    : QLineEdit(parent), m_draft(&draft), m_base(base)
{
    setAccessibleName(QStringLiteral("Clip name"));
    setPlaceholderText(prompt);
    setFont(TextStyle::font(TextStyle::Style::Headline));
    showDraft();
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_draft)
            return;
        if (text == m_base)
            m_draft->setName(std::nullopt);
        else
            m_draft->setName(text);
    });
    connect(&draft, &PropertyDraft::nameChanged, this, &DraftNameField::showDraft);
}

void DraftNameField::showDraft()
{
    const QString shown = m_draft && m_draft->name() ? *m_draft->name() : m_base;
    // setText() moves the cursor to the end, so a keystroke echoed back by the draft must not
    // reach it.
    if (text() != shown)
        setText(shown);
}

void DraftNameField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        clearFocus();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace frondel
