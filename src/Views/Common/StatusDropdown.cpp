/*
 * Draws the status control and the button that clears the selection. The look is worked out from a
 * batch by a function without side effects, cached by setBatch() and read by both sizeHint() and
 * paintEvent(). The batch is kept beside it because openMenu() builds its entries from the clips,
 * not from the look. The actual status change happens in the menu's actions.
 */
#include "Views/Common/StatusDropdown.h"

#include "Browser/BrowserState.h"
#include "Views/Common/StatusMenu.h"
#include "Views/Common/StatusTag.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace frondel {

namespace {
constexpr int kHeight = 22;
constexpr int kPadding = 9;
constexpr int kGap = 6;

QString markReady() { return QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText); }
} // namespace

// One distinct status borrows its text, symbol and colour from StatusTag; two or more, and also an
// empty batch, give "Mixed" in the Draft grey. The help goes by the number of clips instead, so
// three Draft clips show "Draft" with "a pick sets all 3".
StatusDropdown::Look StatusDropdown::look(const ClipBatch &batch)
{
    Look look;
    if (batch.statuses.size() == 1) {
        const StatusTag tag = StatusTag::status(*batch.statuses.cbegin());
        look.text = tag.label;
        look.symbol = tag.symbol;
        look.color = tag.color;
    } else {
        look.text = QStringLiteral("Mixed");
        look.symbol = QStringLiteral("circle.lefthalf.filled");
        look.color = StatusColors::of(ClipStatus::Draft);
    }
    look.help = batch.all.size() == 1
                    ? QStringLiteral("Where the clip stands — pick another (%1 marks it Ready)").arg(markReady())
                    : QStringLiteral("Where the clips stand — a pick sets all %1 (%2 marks them Ready)")
                          .arg(batch.all.size())
                          .arg(markReady());
    return look;
}

StatusDropdown::StatusDropdown(LibraryStore &store, QWidget *parent) : QAbstractButton(parent), m_store(store)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    m_menu = new QMenu(this);
    // Opens on the press rather than the click, so the menu appears before the button is released.
    connect(this, &QAbstractButton::pressed, this, &StatusDropdown::openMenu);
    setBatch({});
}

void StatusDropdown::setBatch(const ClipBatch &batch)
{
    // Stored even when the look stays equal: two batches of Draft clips look the same, yet the
    // menu must act on the newer ids.
    m_batch = batch;
    const Look next = look(batch);
    if (next != m_look) {
        m_look = next;
        setToolTip(m_look.help);
        setText(m_look.text);
        update();
    }
}

void StatusDropdown::openMenu()
{
    m_menu->clear();
    StatusMenuItems::fill(*m_menu, m_store, m_batch);
    // Blocks until the menu closes. The popup takes the mouse release, so the button is raised by
    // hand afterwards, or the plate would keep its pressed shade.
    m_menu->exec(mapToGlobal(QPoint(0, height())));
    setDown(false);
}

QSize StatusDropdown::sizeHint() const
{
    QFont font = this->font();
    font.setWeight(QFont::Medium);
    const int text = QFontMetrics(font).horizontalAdvance(m_look.text);
    // Must match paintEvent(): padding, symbol, gap, text, gap, 4 of slack and the chevron add 55
    // to the text, so a 40-wide text asks for 95.
    return {kPadding * 2 + 12 + kGap + text + kGap + 4 + 9, kHeight};
}

void StatusDropdown::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(0, (height() - kHeight) / 2.0, width(), kHeight);
    QColor plate = m_look.color;
    plate.setAlphaF(isDown() ? 0.28 : 0.16);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    p.fillPath(shape, plate);
    qreal x = frame.left() + kPadding;
    SymbolIcons::icon(m_look.symbol, m_look.color)
        .paint(&p, QRectF(x, frame.center().y() - 6, 12, 12).toAlignedRect());
    x += 12 + kGap;
    QFont font = this->font();
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(m_look.color);
    const qreal chevronLeft = frame.right() - kPadding - 9;
    p.drawText(QRectF(x, frame.top(), chevronLeft - x - 4, frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_look.text);
    QColor chevron = m_look.color;
    chevron.setAlphaF(0.8);
    SymbolIcons::icon(QStringLiteral("chevron.down"), chevron)
        .paint(&p, QRectF(chevronLeft, frame.center().y() - 4.5, 9, 9).toAlignedRect());
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pen width, which keeps the focus ring inside the plate.
        p.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
}

QString CloseSelectionButton::help()
{
    return QStringLiteral("Deselect (%1)").arg(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText));
}

CloseSelectionButton::CloseSelectionButton(BrowserState &browser, QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), TextStyle::secondary(palette())));
    setIconSize(QSize(18, 18));
    setFixedSize(18 + 16, 18 + 16);
    setToolTip(help());
    setFocusPolicy(Qt::NoFocus);
    // With the browser as context object, the connection ends when the browser is destroyed.
    connect(this, &QToolButton::clicked, &browser, [&browser]() { browser.clearSelection(); });
}

} // namespace frondel
