/*
 * Draws a pill-shaped button that shows the Ask bar of the window's browser state when clicked.
 * The constructor ties the enabled state to whether the store has a library and the click to the
 * browser. sizeHint() and paintEvent() work from the same padding, icon and text helpers, so a
 * change to what is painted has to be made in the measurement too. hitButton() narrows the
 * clickable area to the capsule.
 */
#include "Views/Ask/AskField.h"

#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"
#include "Views/Common/GlassPainter.h"
#include "Views/Common/SymbolIcons.h"
#include "Views/Common/TextStyle.h"

#include <QFontMetrics>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace frondel {

namespace {

constexpr int kPaddingX = 12;
constexpr int kPaddingY = 6;
constexpr int kSpacing = 6;
constexpr int kMinGap = 12;
constexpr int kIconSize = 14;

QString title() { return QStringLiteral("Ask for clips"); }

} // namespace

AskField::AskField(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QAbstractButton(parent), m_store(store)
{
    setObjectName(QStringLiteral("askField"));
    setText(title());
    setFont(TextStyle::sized(13));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Describe the clips you want in a sentence (") + keyText() + u')');
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The signal below reports only later changes, so the current state is read once here.
    setEnabled(store.hasLibrary());
    connect(&store, &LibraryStore::libraryChanged, this, [this]() { setEnabled(m_store.hasLibrary()); });
    // The click handler holds a guarded pointer: once the browser state is destroyed, a click does
    // nothing.
    QPointer<BrowserState> target(&browser);
    connect(this, &QAbstractButton::clicked, this, [target]() {
        if (target)
            target->setShowAskBar(true);
    });
}

QString AskField::keyText() { return QKeySequence(QStringLiteral("Ctrl+K")).toString(QKeySequence::NativeText); }

QSize AskField::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QFontMetrics small(TextStyle::font(TextStyle::Style::Caption2));
    const int width = kPaddingX * 2 + kIconSize + kSpacing + metrics.horizontalAdvance(title()) + kSpacing + kMinGap
                      + small.horizontalAdvance(keyText());
    const int height = kPaddingY * 2 + std::max(metrics.height(), kIconSize);
    return {width, height};
}

QSize AskField::minimumSizeHint() const { return {sizeHint().height() * 3, sizeHint().height()}; }

bool AskField::hitButton(const QPoint &pos) const
{
    QPainterPath capsule;
    const QRectF r(rect());
    // A radius of half the height makes the ends semicircles. In a field 28 px high the radius is
    // 14, so a press at (0, 0) falls outside and does not click.
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return capsule.contains(pos);
}

void AskField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = palette();
    GlassPainter::paintPill(p, QRectF(rect()), pal);
    // Set after the pill is painted, so the opacity applies to the icon and the texts below and
    // not to the pill.
    if (!isEnabled())
        p.setOpacity(0.45);
    else if (isDown())
        p.setOpacity(0.7);

    const QRect inner = rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    // In a field 28 px high, inner covers y 6 to 21 and its centre is 13, so the icon starts at y
    // 6.
    const QRect iconRect(inner.left(), inner.center().y() - kIconSize / 2, kIconSize, kIconSize);
    SymbolIcons::icon(SymbolIcons::Symbol::Sparkles, pal.color(QPalette::Highlight)).paint(&p, iconRect);

    p.setFont(font());
    p.setPen(TextStyle::secondary(pal));
    const QRect textRect = inner.adjusted(kIconSize + kSpacing, 0, 0, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, title());

    QFont small = TextStyle::font(TextStyle::Style::Caption2);
    small.setStyleHint(QFont::Monospace);
    small.setFamily(QStringLiteral("monospace"));
    p.setFont(small);
    p.setPen(TextStyle::tertiary(pal));
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, keyText());
}

} // namespace frondel
