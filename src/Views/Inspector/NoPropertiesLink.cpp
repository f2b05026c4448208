/*
 * Sets up one line of caption text in its constructor, a plain label followed by a button dressed
 * as a link, and keeps no state that changes afterwards.
 */
#include "Views/Inspector/NoPropertiesLink.h"

#include "Support/WindowOpener.h"
#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace frondel {

NoPropertiesLink::NoPropertiesLink(QWidget *parent) : QWidget(parent)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    const QFont caption = TextStyle::font(TextStyle::Style::Caption);
    auto *text = new QLabel(QStringLiteral("No properties yet ·"), this);
    text->setFont(caption);
    TextStyle::setColor(text, TextStyle::tertiary(palette()));
    line->addWidget(text);
    m_button = new QPushButton(QStringLiteral("add them in Settings › Properties"), this);
    m_button->setFlat(true);
    // In a dialog, an auto-default button can be pressed by the Return key; this one must act only
    // when it is chosen itself.
    m_button->setAutoDefault(false);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFont(caption);
    m_button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                .arg(palette().color(QPalette::Link).name()));
    line->addWidget(m_button);
    // The stretch takes the spare width, so the button stays right behind the label.
    line->addStretch(1);
    connect(m_button, &QPushButton::clicked, this,
            []() { WindowOpener::openSettingsAt(WindowOpener::kPropertiesTab); });
}

} // namespace frondel
