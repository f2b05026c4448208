/*
 * Builds one row per note, a painted symbol beside a wrapping label, and hides the whole list when
 * there are none. setNotes() compares with m_notes, removes the old rows and adds new ones.
 * NoteSymbol draws through the static paintSymbol(), which also works on a painter from elsewhere.
 */
#include "Views/Common/ChangeNotesList.h"

#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace frondel {

namespace {

class NoteSymbol final : public QWidget
{
public:
    NoteSymbol(QString name, QColor color, QWidget *parent) : QWidget(parent), m_name(std::move(name)), m_color(color)
    {
        // Sized by the ascent of the Caption2 font, so the symbol follows that font's size.
        const int side = QFontMetrics(TextStyle::font(TextStyle::Style::Caption2)).ascent();
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ChangeNotesList::paintSymbol(painter, m_name, rect(), m_color);
    }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

ChangeNotesList::ChangeNotesList(QWidget *parent) : QWidget(parent)
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 2, 0, 0);
    m_rows->setSpacing(3);
    setVisible(false);
}

void ChangeNotesList::setNotes(const QList<ChangeNote> &notes)
{
    // Equal notes are skipped only if their rows exist; an empty list needs none.
    if (notes == m_notes && (m_rows->count() > 0 || notes.isEmpty()))
        return;
    m_notes = notes;
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // takeAt() gives up the layout item but does not delete its widget, so both are deleted;
        // the row widget takes its label and symbol with it.
        delete item->widget();
        delete item;
    }
    for (const ChangeNote &note : notes) {
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(5);
        auto *text = new QLabel(note.text, row);
        text->setObjectName(QStringLiteral("noteText"));
        // Keeps a note that contains markup characters from being read as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(TextStyle::font(TextStyle::Style::Caption));
        TextStyle::setColor(text, TextStyle::secondary(palette()));
        // Top alignment holds the symbol at the first line when the text wraps.
        line->addWidget(new NoteSymbol(note.symbol, note.color, row), 0, Qt::AlignTop);
        line->addWidget(text, 1);
        m_rows->addWidget(row);
    }
    setVisible(!notes.isEmpty());
}

QStringList ChangeNotesList::texts() const
{
    QStringList out;
    for (const ChangeNote &note : m_notes)
        out << note.text;
    return out;
}

void ChangeNotesList::paintSymbol(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(box);
    // At side 16 the stroke is 2 wide and r is 4; below side 9.6 the minimum of 1.2 keeps the mark
    // from getting too thin.
    QPen mark(Qt::white, qMax<qreal>(1.2, side / 8), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(mark);
    const QPointF c = box.center();
    const qreal r = side * 0.25;
    // Only the start of the name counts, and a name that matches none of the three gets the
    // pencil.
    if (name.startsWith(QLatin1String("minus"))) {
        painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    } else if (name.startsWith(QLatin1String("plus"))) {
        painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    } else if (name.startsWith(QLatin1String("xmark"))) {
        // A diagonal is longer than a straight stroke with the same offset, so 0.8 evens them out:
        // it reaches about 1.13 r from the centre instead of 1.41 r.
        painter.drawLine(QPointF(c.x() - r * 0.8, c.y() - r * 0.8), QPointF(c.x() + r * 0.8, c.y() + r * 0.8));
        painter.drawLine(QPointF(c.x() - r * 0.8, c.y() + r * 0.8), QPointF(c.x() + r * 0.8, c.y() - r * 0.8));
    } else {
        // A pencil: a slanted stroke with its tip.
        painter.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(c.x() - r, c.y() + r), side / 14, side / 14);
    }
    painter.restore();
}

} // namespace frondel
