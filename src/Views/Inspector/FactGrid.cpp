/*
 * Lays out a heading and, below it, one grid row per label and value pair. The constructor builds
 * the heading and an empty grid; setFacts() then replaces the row labels as a whole when the list
 * differs. m_labels remembers those widgets so that the next change can delete them.
 */
#include "Views/Inspector/FactGrid.h"

#include "Views/Common/TextStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace frondel {

FactGrid::FactGrid(const QString &heading, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new QLabel(heading, this);
    QFont bold = TextStyle::font(TextStyle::Style::Subheadline);
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(6);
    m_grid->setColumnStretch(1, 1);
    column->addLayout(m_grid);
}

void FactGrid::setFacts(const QList<Fact> &facts)
{
    // Keeping the labels for an equal list also keeps any text the user has selected in a value.
    if (facts == m_facts && !m_labels.isEmpty())
        return;
    m_facts = facts;
    // A deleted label leaves the grid layout by itself, so the new rows can start at 0 again.
    qDeleteAll(m_labels);
    m_labels.clear();
    const QFont font = TextStyle::font(TextStyle::Style::Callout);
    for (int row = 0; row < facts.size(); ++row) {
        auto *label = new QLabel(facts[row].label, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        TextStyle::setColor(label, TextStyle::secondary(palette()));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto *value = new QLabel(facts[row].value, this);
        // With plain text, a value containing something like "<b>" appears as written instead of
        // being read as markup.
        value->setTextFormat(Qt::PlainText);
        value->setFont(font);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        value->setObjectName(facts[row].label);
        m_grid->addWidget(label, row, 0);
        m_grid->addWidget(value, row, 1);
        m_labels << label << value;
    }
}

} // namespace frondel
