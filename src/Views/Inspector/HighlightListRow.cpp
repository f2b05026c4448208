/*
 * Shows one highlight as a line of name and range above a position bar, and turns mouse input into
 * either a removal or a drag request. Whether a remove action was passed decides the mode for the
 * row's lifetime: with one, a trash button leads through confirmRemove() to the action; without
 * one, a left press and the moves after it lead to the signals. The row itself neither removes nor
 * drags anything; the callback and the signals' receivers do.
 */
#include "Views/Inspector/HighlightListRow.h"

#include "Support/Alerts.h"
#include "Support/Theme.h"
#include "Support/TimeText.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"
#include "Views/Inspector/FragmentBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace frondel {

QString HighlightListRow::rangeText(double start, double end)
{
    return QStringLiteral("%1 – %2").arg(TimeText::format(start), TimeText::format(end));
}

QString HighlightListRow::removeTitle(const QString &name)
{
    return QStringLiteral("Remove “%1”?").arg(name.isEmpty() ? QStringLiteral("this highlight") : name);
}

HighlightListRow::HighlightListRow(const QString &name, double start, double end, double duration,
                                   std::function<void()> remove, QWidget *parent)
    : QWidget(parent), m_nameText(name), m_removeAction(std::move(remove))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 5, 8, 5);
    column->setSpacing(3);
    auto *line = new QHBoxLayout;
    line->setSpacing(4);
    QFont font = TextStyle::font(TextStyle::Style::Callout);
    font.setWeight(QFont::Medium);
    m_name = new QLabel(name.isEmpty() ? QStringLiteral("Highlight") : name, this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(font);
    // The Ignored policy keeps a long name from demanding its full width, so it is cut off instead
    // of pushing the range and the trash button out. The stretch of 1 gives it the space they
    // leave.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (name.isEmpty())
        TextStyle::setColor(m_name, TextStyle::secondary(palette()));
    line->addWidget(m_name, 1);
    line->addSpacing(4);
    m_range = new QLabel(rangeText(start, end), this);
    m_range->setFont(Theme::timecodeFont());
    TextStyle::setColor(m_range, TextStyle::secondary(palette()));
    line->addWidget(m_range);
    if (m_removeAction) {
        m_remove = new QToolButton(this);
        m_remove->setAutoRaise(true);
        m_remove->setIcon(SymbolIcons::icon(QStringLiteral("trash"), TextStyle::secondary(palette())));
        m_remove->setToolTip(QStringLiteral("Remove this highlight"));
        connect(m_remove, &QToolButton::clicked, this, &HighlightListRow::confirmRemove);
        line->addWidget(m_remove);
    }
    column->addLayout(line);
    m_bar = new FragmentBar(start, end, duration, false, Theme::highlight(), this);
    column->addWidget(m_bar);
}

void HighlightListRow::confirmRemove()
{
    Alerts::Alert alert;
    alert.style = Alerts::Style::Confirmation;
    alert.title = removeTitle(m_nameText);
    alert.message = QStringLiteral("The footage stays in the clip. Save to make it final.");
    // The answer is compared with 0 below, the position of "Remove Highlight" in this list, so the
    // order of the buttons and that comparison belong together.
    alert.buttons = {Alerts::Button{QStringLiteral("Remove Highlight"), Alerts::Role::Destructive},
                     Alerts::Button{QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    // The action may delete this row: copy it first.
    const std::function<void()> remove = m_removeAction;
    if (Alerts::shared().run(alert, window()) == 0 && remove)
        remove();
}

void HighlightListRow::mousePressEvent(QMouseEvent *event)
{
    // A row with a remove action hands its presses to the base class, so m_pressed stays false and
    // no drag can start from it.
    if (event->button() == Qt::LeftButton && !m_removeAction) {
        m_pressed = true;
        m_pressAt = event->position().toPoint();
        event->accept();
        emit pressed();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HighlightListRow::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes: with a drag distance of 10, a press at (20, 8) and a
    // move to (26, 12) give 6 + 4 = 10 and start the drag. Shorter moves leave m_pressed set, so
    // the drag can still begin later.
    if (m_pressed && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the signal, so that moves arriving during or after its handling do not
        // ask for a second drag; the next one needs a new press.
        m_pressed = false;
        emit dragRequested();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

} // namespace frondel
