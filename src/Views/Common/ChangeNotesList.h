#pragma once
// ChangeNotesList: the pending-change notes of one property (or of the
// name or description) as rows of a coloured symbol and a quiet caption.
// With no notes it takes no space at all (hidden, not even its top gap).
// setNotes() rebuilds the rows only when the notes differ.
//
// GUI thread only.
#include "Store/PropertyTarget.h"

#include <QWidget>

class QVBoxLayout;

namespace frondel {

class ChangeNotesList final : public QWidget
{
    Q_OBJECT

public:
    explicit ChangeNotesList(QWidget *parent = nullptr);

    void setNotes(const QList<ChangeNote> &notes);
    const QList<ChangeNote> &notes() const { return m_notes; }
    // The texts shown, in order.
    QStringList texts() const;

    // Paints the note symbol `name` ("minus.circle.fill", "plus.circle.fill",
    // "pencil.circle.fill", "xmark.circle.fill") in `color` inside `rect`.
    static void paintSymbol(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);

private:
    QList<ChangeNote> m_notes;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace frondel
