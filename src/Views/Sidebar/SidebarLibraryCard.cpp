/*
 * Paints a rounded card as a button and keeps its look in step with the browser. A click only asks
 * the browser to choose the shelf; the card holds no selected flag, and isSelected() asks the
 * browser anew at each paint. The count is cached by refresh() when the counts change, and the
 * hover flag is set by the enter and leave events. These changes end in update(), so drawing
 * happens only in paintEvent().
 */
#include "Views/Sidebar/SidebarLibraryCard.h"

#include "Browser/BrowserState.h"

#include <QPainter>
#include <QPainterPath>

namespace frondel {

LibraryCard::LibraryCard(BrowserState &browser, QWidget *parent) : QAbstractButton(parent), m_browser(browser)
{
    setToolTip(QStringLiteral("The library: clips marked Ready"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] { m_browser.choose(SidebarSelection::shelf(Shelf::Library)); });
    connect(&m_browser, &BrowserState::sidebarCountsChanged, this, &LibraryCard::refresh);
    // update() has several overloads, so qOverload<>() picks the one without arguments.
    connect(&m_browser, &BrowserState::sidebarSelectionChanged, this, qOverload<>(&QWidget::update));
    connect(&m_browser, &BrowserState::pendingSidebarSelectionChanged, this, qOverload<>(&QWidget::update));
    // The signals report later changes only, so the first count is fetched here.
    refresh();
}

bool LibraryCard::isSelected() const
{
    const auto &pending = m_browser.pendingSidebarSelection();
    return (pending ? *pending : m_browser.sidebarSelection()) == SidebarSelection::shelf(Shelf::Library);
}

void LibraryCard::refresh()
{
    m_count = m_browser.sidebarCounts().count(Shelf::Library);
    update();
}

QSize LibraryCard::sizeHint() const
{
    QFont title = font();
    title.setPointSizeF(13);
    // The vertical size policy is Fixed, so layouts keep this height: a title font 16 high gives a
    // card of 30.
    return QSize(160, QFontMetrics(title).height() + 14);
}

void LibraryCard::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LibraryCard::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LibraryCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelected();
    const QColor accent = palette().color(QPalette::Highlight);
    // The half-pixel inset centres the one-pixel border within a pixel row. The bottom gives up a
    // whole pixel to leave room for the shadow: at height 30 the box ends at 29 and the shadow at
    // 29.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.0);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);

    // Shadow, then the card, then the accent wash and the border.
    p.fillPath(shape.translated(0, 0.5), QColor(0, 0, 0, int(255 * 0.06)));
    QColor base = palette().color(QPalette::Base);
    base.setAlphaF(selected ? 0.9f : 0.55f);
    p.fillPath(shape, base);
    QColor wash = accent;
    // Selection wins over hovering; at rest the wash is fully transparent.
    wash.setAlphaF(selected ? 0.08f : (m_hovering ? 0.03f : 0.0f));
    p.fillPath(shape, wash);
    QColor border = selected ? accent : palette().color(QPalette::WindowText);
    border.setAlphaF(selected ? 0.25f : 0.05f);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);

    const QRectF content = box.adjusted(10, 0, -10, 0);
    // The film-stack mark: three offset frames in the accent colour.
    const QRectF mark(content.left(), content.center().y() - 6, 18, 12);
    p.setPen(QPen(accent, 1.4));
    p.setBrush(Qt::NoBrush);
    // Within the 18 by 12 mark the front frame takes the lower right 14 by 9, and the lines behind
    // it are 14 and then 10 wide.
    p.drawRoundedRect(mark.adjusted(4, 3, 0, 0), 1.5, 1.5);
    p.drawLine(QPointF(mark.left() + 2, mark.top() + 1.5), QPointF(mark.right() - 2, mark.top() + 1.5));
    p.drawLine(QPointF(mark.left() + 4, mark.top()), QPointF(mark.right() - 4, mark.top()));

    QFont title = font();
    title.setPointSizeF(13);
    title.setWeight(QFont::DemiBold);
    p.setFont(title);
    p.setPen(palette().color(QPalette::WindowText));
    // Skips the mark's width of 18 and a gap of 8.
    const QRectF titleRect = content.adjusted(18 + 8, 0, 0, 0);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Library"));

    QFont number = font();
    number.setPointSizeF(12);
    p.setFont(number);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55f);
    p.setPen(secondary);
    p.drawText(content, Qt::AlignRight | Qt::AlignVCenter, QString::number(m_count));
}

} // namespace frondel
