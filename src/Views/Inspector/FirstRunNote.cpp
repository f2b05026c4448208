/*
 * Draws a tinted, rounded box behind a wrapping label, and separately composes the sentence that
 * sorts a library's properties into AI-filled ones and the user's own. The box takes its colour
 * from the palette on each paint.
 */
#include "Views/Inspector/FirstRunNote.h"

#include "Views/Common/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace frondel {

FirstRunNote::FirstRunNote(const QString &text, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_label = new QLabel(text, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(TextStyle::font(TextStyle::Style::Caption));
    layout->addWidget(m_label);
}

void FirstRunNote::setText(const QString &text) { m_label->setText(text); }
QString FirstRunNote::text() const { return m_label->text(); }

void FirstRunNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.1);
    QColor border = accent;
    border.setAlphaF(0.3);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-wide border inside the widget: at a width of 100 the
    // outline runs from 0.5 to 99.5, and its stroke covers 0 to 100.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}

namespace FirstTaggingNote {

QString text(const QList<Field> &fields)
{
    QStringList filled{QStringLiteral("name"), QStringLiteral("description")};
    QStringList yours;
    for (const Field &field : fields) {
        // Each mode other than Ai counts as the user's. With no such field the "Yours" sentence is
        // dropped, while "Fills" has at least its three fixed entries.
        if (field.aiMode == FieldAIMode::Ai)
            filled << field.name;
        else
            yours << field.name;
    }
    filled << QStringLiteral("highlights");
    QString text = QStringLiteral("Fills: ") + filled.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!yours.isEmpty())
        text += QStringLiteral(" Yours: ") + yours.join(QStringLiteral(", ")) + QLatin1Char('.');
    return text;
}

} // namespace FirstTaggingNote
} // namespace frondel
