#pragma once
// FirstRunNote: a box with one short hint while a library is new to its
// user: the caption text, wrapping, 8 points of padding, on a rounded
// rectangle of the accent colour at 0.1 with a border at 0.3.
//
// FirstTaggingNote's text (text()): which parts of a clip the AI fills and
// which properties stay the user's ("Fills: name, description, Mood,
// highlights. Yours: Rating.").
//
// GUI thread only.
#include "Models/Field.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace frondel {

class FirstRunNote final : public QWidget
{
    Q_OBJECT

public:
    explicit FirstRunNote(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label = nullptr;
};

namespace FirstTaggingNote {
// The note's text from the library's properties, in the store's order.
QString text(const QList<Field> &fields);
} // namespace FirstTaggingNote

} // namespace frondel
