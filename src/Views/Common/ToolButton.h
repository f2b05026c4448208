#pragma once
// The inspector's small icon buttons and menus (also the grid's and the
// table's batch controls): a tinted rounded plate around a 20 × 16 symbol.
//
// ToolButton: at least 36 wide and exactly 22 high, 8 points of padding
// left and right, a plate of corner radius 6 in the tint (or the text
// colour when there is none) at the opacity plateOpacity() gives; the
// whole button at 40 % while disabled. Three looks only: normal, pressed,
// disabled; no hover look. The whole plate takes clicks.
//
// ToolMenu: a ToolButton that opens its menu on a press, with no menu
// indicator, keeping its ideal size in any row.
//
// GUI thread only.
#include <QColor>
#include <QIcon>
#include <QToolButton>
#include <optional>

class QMenu;

namespace frondel {

namespace ToolIcon {
// The named symbol (SymbolIcons' registry) in `color`, for a 20 × 16 frame.
QIcon icon(const QString &name, const QColor &color);
constexpr QSize kFrame{20, 16};
} // namespace ToolIcon

namespace ToolButtonStyle {
constexpr int kMinimumWidth = 36;
constexpr int kHeight = 22;
constexpr int kPadding = 8;
constexpr qreal kRadius = 6;
// The plate's fill opacity: 0.16/0.30 with a tint, 0.08/0.16 without.
qreal plateOpacity(bool tinted, bool pressed);
// The button's size for a label `labelWidth` wide.
QSize size(int labelWidth);
// The whole button's opacity.
inline qreal opacity(bool enabled) { return enabled ? 1.0 : 0.4; }
} // namespace ToolButtonStyle

class ToolButton : public QToolButton
{
    Q_OBJECT

public:
    // `symbol` is a name of SymbolIcons' registry; `tint` absent draws in
    // the text colour with the lighter plate.
    ToolButton(const QString &symbol, std::optional<QColor> tint, QWidget *parent = nullptr);

    // Makes it a ToolMenu: a press opens `menu` (not owned).
    void setToolMenu(QMenu *menu);
    // Extra trailing text or symbol drawn after the icon (the AI menu's
    // chevron): an icon name, drawn at 8 points.
    void setTrailingSymbol(const QString &symbol);

    std::optional<QColor> tint() const { return m_tint; }
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void changeEvent(QEvent *event) override;

private:
    QString m_symbol;
    QString m_trailing;
    std::optional<QColor> m_tint;
};

} // namespace frondel
