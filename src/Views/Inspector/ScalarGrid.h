#pragma once
// ScalarGrid: the yes/no and scale properties of a PropertyTarget as a
// two-column grid, the property's name on the left and its value on the
// right: a pop-up ("Mixed" only while the clips differ, "—", "Yes", "No")
// and a StarRating with "Mixed" or "—" after it when nothing is stored, or
// read-outs when not editable. Every change goes through the target's
// setScalar.
//
// Rows are kept per property and updated in place by setTarget(), so an
// open pop-up survives a refresh; a refresh never writes (the pop-up acts
// on `activated`, the rating on a click).
//
// GUI thread only.
#include "Store/PropertyTarget.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QGridLayout;
class QLabel;

namespace frondel {

class StarRating;

class ScalarGrid final : public QWidget
{
    Q_OBJECT

public:
    enum class BoolChoice { Mixed, Unset, Yes, No };

    explicit ScalarGrid(QWidget *parent = nullptr);
    ~ScalarGrid() override;

    // The yes/no and scale properties to show, in order, and whether they
    // are edited.
    void setFields(const QList<Field> &fields, bool editable);
    const QList<Field> &fields() const { return m_fields; }
    void setTarget(const PropertyTarget &target);
    const PropertyTarget &target() const { return m_target; }

    BoolChoice boolChoice(qint64 fieldId) const;

    // The controls of a property's row (nullptr when it has none).
    QComboBox *picker(qint64 fieldId) const;
    StarRating *rating(qint64 fieldId) const;
    // The text after a rating, or the read-out text.
    QLabel *valueLabel(qint64 fieldId) const;

private:
    struct Row;
    void rebuild();
    void refreshRow(Row &row);

    QList<Field> m_fields;
    bool m_editable = false;
    PropertyTarget m_target;
    QGridLayout *m_grid = nullptr;
    QHash<qint64, Row *> m_rows;
    QList<Row *> m_rowOrder;
};

} // namespace frondel
