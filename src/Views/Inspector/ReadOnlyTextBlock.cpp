/*
 * Stacks a bold title over a wrapping label; setText() switches that label between real text and a
 * placeholder, and the constructor uses it for the first text too.
 */
#include "Views/Inspector/ReadOnlyTextBlock.h"

#include "Views/Common/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace frondel {

ReadOnlyTextBlock::ReadOnlyTextBlock(const QString &title, const QString &text, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setFont(TextStyle::sized(11, QFont::Bold));
    column->addWidget(titleLabel);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    // Characters such as < and & are shown as typed, not read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(TextStyle::font(TextStyle::Style::Callout));
    column->addWidget(m_text);
    setText(text);
}

void ReadOnlyTextBlock::setText(const QString &text)
{
    // Both branches set flags and colour, because the same label is reused and would otherwise
    // keep the look of its previous state.
    if (text.isEmpty()) {
        m_text->setText(QStringLiteral("No description"));
        m_text->setTextInteractionFlags(Qt::NoTextInteraction);
        TextStyle::setColor(m_text, TextStyle::tertiary(palette()));
    } else {
        m_text->setText(text);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        TextStyle::setColor(m_text, palette().color(QPalette::WindowText));
    }
}

} // namespace frondel
