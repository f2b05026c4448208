/*
 * Stacks a flat button over a note that starts hidden; the owner supplies the action as a callback
 * and turns the note on or off with setFirst().
 */
#include "Views/Inspector/AddHighlightButton.h"

#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

AddHighlightButton::AddHighlightButton(bool compact, std::function<void()> add, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_button = new QPushButton(QStringLiteral("Add Highlight"), this);
    m_button->setFlat(true);
    m_button->setFont(TextStyle::font(TextStyle::Style::Callout));
    m_button->setIcon(SymbolIcons::icon(SymbolIcons::Symbol::PlusCircle, palette().color(QPalette::ButtonText)));
    const QKeySequence shortcut(Qt::SHIFT | Qt::CTRL | Qt::Key_H);
    // The tooltip is built from the same key sequence as the binding, so the two can't drift
    // apart. The compact form names the keys as well, though it doesn't bind them.
    m_button->setToolTip(QStringLiteral("Add a highlight from the playhead (%1) — drag its edges on the timeline")
                             .arg(shortcut.toString(QKeySequence::NativeText)));
    // If two visible buttons in one window bound the same keys, Qt would treat the press as
    // ambiguous and click neither.
    if (!compact)
        m_button->setShortcut(shortcut);
    // Calling an empty std::function throws, so without an action the click does nothing.
    connect(m_button, &QPushButton::clicked, this, [add = std::move(add)] {
        if (add)
            add();
    });
    column->addWidget(m_button, 0, Qt::AlignLeft);
    m_note = new QLabel(QStringLiteral("Park the playhead on a moment worth keeping, then add a highlight and drag "
                                       "its edges on the timeline."),
                        this);
    m_note->setFont(TextStyle::font(TextStyle::Style::Caption));
    m_note->setWordWrap(true);
    TextStyle::setColor(m_note, TextStyle::secondary(palette()));
    m_note->hide();
    column->addWidget(m_note);
}

// While hidden, the note takes no room in the column.
void AddHighlightButton::setFirst(bool first) { m_note->setVisible(first); }

} // namespace frondel
