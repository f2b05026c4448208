#pragma once
// ChangePill: a small capsule naming a change ("New", "Changed", "−1
// removed"): its text in the semibold caption font and its colour, on a
// capsule of the same colour at 14 % opacity. Used by the properties-file
// import sheet; the properties manager and the New Library sheet show the
// same pills.
//
// GUI thread only.
#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

namespace frondel {

// No Q_OBJECT: it has no signals, slots or properties of its own.
class ChangePill final : public QWidget
{
public:
    ChangePill(const QString &text, const QColor &color, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    const QColor &color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The pill drawn by a painter (item delegates draw rows without
    // widgets): its size for `text`, and the pill filling `bounds`.
    static QFont pillFont();
    static QSize sizeFor(const QString &text);
    static void paint(QPainter &painter, const QRectF &bounds, const QString &text, const QColor &color);

    // The system colours the pills use.
    static QColor green();
    static QColor orange();
    static QColor red();
    static QColor blue();
    static QColor purple();
    static QColor yellow();
    static QColor gray();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};

} // namespace frondel
