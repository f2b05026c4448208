/*
 * Shows properties as rows of a grid and writes the user's choices back through the target.
 * setFields() decides which rows exist and rebuild() makes them, with controls chosen by type and
 * mode. setTarget() keeps the rows and has refreshRow() show the new values in them. The controls
 * write through m_target as it is at that moment, so a change goes to the target set last, not to
 * the one present when the row was made.
 */
#include "Views/Inspector/ScalarGrid.h"

#include "Store/PropertyTargets.h"
#include "Views/Common/ChangeNotesList.h"
#include "Views/Common/ManualMark.h"
#include "Views/Common/MixedMark.h"
#include "Views/Common/TextStyle.h"
#include "Views/Inspector/StarRating.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace frondel {

namespace {

const QString kMixedTip = QStringLiteral("The selected clips have different values here");
const QString kDash = QStringLiteral("—");

} // namespace

// One property's widgets. The label and value containers are parents of the rest, and refreshRow()
// tells the kinds of row apart by which pointers are set: picker only for an editable yes/no
// property, rating only for a scale, neither for a yes/no read-out.
struct ScalarGrid::Row
{
    Field field;
    QWidget *label = nullptr;
    MixedMark *mixed = nullptr;
    QWidget *value = nullptr;
    QComboBox *picker = nullptr;
    StarRating *rating = nullptr;
    QLabel *text = nullptr;
    ChangeNotesList *notes = nullptr;
};

ScalarGrid::ScalarGrid(QWidget *parent) : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(6);
    m_grid->setColumnStretch(1, 1);
}

void ScalarGrid::setFields(const QList<Field> &fields, bool editable)
{
    // Returning early is what keeps the rows, and with them an open pop-up, when the panel passes
    // the same fields again. With no rows there is nothing to keep, so the call goes on.
    if (fields == m_fields && editable == m_editable && !m_rowOrder.isEmpty())
        return;
    m_fields = fields;
    m_editable = editable;
    rebuild();
}

void ScalarGrid::setTarget(const PropertyTarget &target)
{
    PropertyTargets::replace(m_target, target);
    for (Row *row : std::as_const(m_rowOrder))
        refreshRow(*row);
}

// Mixed wins over a stored value. A missing value, or one that is not a yes/no, counts as Unset,
// so a property never shows "No" unless false is really stored.
ScalarGrid::BoolChoice ScalarGrid::boolChoice(qint64 fieldId) const
{
    if (m_target.mixedScalarFields.contains(fieldId))
        return BoolChoice::Mixed;
    const auto value = m_target.scalars.constFind(fieldId);
    if (value != m_target.scalars.cend() && value->kind() == PropertyValue::Kind::Bool)
        return value->boolValue() ? BoolChoice::Yes : BoolChoice::No;
    return BoolChoice::Unset;
}

QComboBox *ScalarGrid::picker(qint64 fieldId) const
{
    const Row *row = m_rows.value(fieldId);
    return row ? row->picker : nullptr;
}

StarRating *ScalarGrid::rating(qint64 fieldId) const
{
    const Row *row = m_rows.value(fieldId);
    return row ? row->rating : nullptr;
}

QLabel *ScalarGrid::valueLabel(qint64 fieldId) const
{
    const Row *row = m_rows.value(fieldId);
    return row ? row->text : nullptr;
}

// The rows' widgets are children, deleted with the grid; the rows are not.
ScalarGrid::~ScalarGrid() { qDeleteAll(m_rowOrder); }

void ScalarGrid::rebuild()
{
    // Only a change of the listed properties rebuilds; values update in place.
    for (Row *row : std::as_const(m_rowOrder)) {
        // Deleting the two containers takes their child widgets along. The picker's connection
        // goes with it, so its handler, which holds the row pointer, cannot run after the row is
        // deleted.
        delete row->label;
        delete row->value;
        delete row;
    }
    m_rowOrder.clear();
    m_rows.clear();
    const QFont callout = TextStyle::font(TextStyle::Style::Callout);
    int index = 0;
    for (const Field &field : std::as_const(m_fields)) {
        auto *row = new Row;
        row->field = field;
        // refreshRow() uses the same fallback of -1, so a row is looked up under the id it was
        // stored with.
        const qint64 fieldId = field.id.value_or(-1);

        row->label = new QWidget(this);
        auto *labelLine = new QHBoxLayout(row->label);
        labelLine->setContentsMargins(0, 0, 0, 0);
        labelLine->setSpacing(6);
        auto *name = new QLabel(field.name, row->label);
        name->setFont(callout);
        name->setTextFormat(Qt::PlainText);
        name->setToolTip(field.description);
        TextStyle::setColor(name, TextStyle::secondary(palette()));
        labelLine->addWidget(name);
        if (field.aiMode == FieldAIMode::Manual)
            labelLine->addWidget(new ManualMark(row->label));
        row->mixed = new MixedMark(row->label);
        labelLine->addWidget(row->mixed);
        labelLine->addStretch(1);

        row->value = new QWidget(this);
        auto *valueColumn = new QVBoxLayout(row->value);
        valueColumn->setContentsMargins(0, 0, 0, 0);
        valueColumn->setSpacing(2);
        auto *control = new QHBoxLayout();
        control->setSpacing(6);
        valueColumn->addLayout(control);
        if (m_editable && field.type == FieldType::Boolean) {
            row->picker = new QComboBox(row->value);
            row->picker->setFont(callout);
            row->picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            control->addWidget(row->picker);
            // The handler needs a Field of its own: `field` refers into m_fields, which a later
            // setFields() replaces.
            const Field copy = field;
            // activated: only the user's choice writes, never a refresh.
            connect(row->picker, &QComboBox::activated, this, [this, copy, row](int index) {
                // The choice is read from the item's data because positions shift: index 1 is "—"
                // while "Mixed" is offered, and "Yes" otherwise.
                const auto choice = static_cast<BoolChoice>(row->picker->itemData(index).toInt());
                switch (choice) {
                // "Mixed" names no single value, so picking it leaves the clips as they are.
                case BoolChoice::Mixed:
                    break;
                case BoolChoice::Unset:
                    m_target.setScalar(copy, std::nullopt);
                    break;
                case BoolChoice::Yes:
                case BoolChoice::No:
                    m_target.setScalar(copy, PropertyValue::boolean(choice == BoolChoice::Yes));
                    break;
                }
            });
        } else if (field.type == FieldType::Scale) {
            row->rating = new StarRating(row->value);
            row->rating->setSymbol(field.scaleSymbol);
            row->rating->setInteractive(m_editable);
            control->addWidget(row->rating);
            const Field copy = field;
            connect(row->rating, &StarRating::ratingChosen, this, [this, copy](int value) {
                // A rating below 1 clears the property: 0 removes the stored value, 3 stores the
                // integer 3.
                if (value < 1)
                    m_target.setScalar(copy, std::nullopt);
                else
                    m_target.setScalar(copy, PropertyValue::integer(value));
            });
        }
        row->text = new QLabel(row->value);
        row->text->setTextFormat(Qt::PlainText);
        control->addWidget(row->text);
        control->addStretch(1);
        row->notes = new ChangeNotesList(row->value);
        valueColumn->addWidget(row->notes);

        m_grid->addWidget(row->label, index, 0, Qt::AlignLeft | Qt::AlignTop);
        // The value column takes the row's width, so a change note wraps across it.
        m_grid->addWidget(row->value, index, 1, Qt::AlignTop);
        ++index;
        m_rows.insert(fieldId, row);
        m_rowOrder.append(row);
        // Fills the row from the target already held, so a rebuild shows values without waiting
        // for setTarget().
        refreshRow(*row);
    }
}

void ScalarGrid::refreshRow(Row &row)
{
    const qint64 fieldId = row.field.id.value_or(-1);
    const bool mixed = m_target.mixedScalarFields.contains(fieldId);
    row.mixed->setVisible(mixed);
    row.notes->setNotes(m_target.notes(fieldId));
    const auto stored = m_target.scalars.constFind(fieldId);
    // A stored value counts only if its kind fits, and the end check must come before the iterator
    // is read. An integer under a yes/no property is shown as unset.
    const bool hasBool = stored != m_target.scalars.cend() && stored->kind() == PropertyValue::Kind::Bool;
    const bool hasInt = stored != m_target.scalars.cend() && stored->kind() == PropertyValue::Kind::Int;
    QLabel *text = row.text;
    // The label is reused, so the tip of an earlier mixed state has to go first.
    text->setToolTip(QString());

    if (row.picker) {
        // Refilling the list and setting the index would make the combo box report index changes
        // that no user made.
        const QSignalBlocker block(row.picker);
        const BoolChoice choice = boolChoice(fieldId);
        // The items change only when "Mixed" comes or goes, so an open
        // pop-up keeps its list through a refresh.
        const bool offersMixed = row.picker->findData(int(BoolChoice::Mixed)) >= 0;
        // Going from "Mixed" to "Yes" rebuilds the list with three items; going from "Yes" to "No"
        // only moves the index.
        if (row.picker->count() == 0 || offersMixed != (choice == BoolChoice::Mixed)) {
            row.picker->clear();
            if (choice == BoolChoice::Mixed)
                row.picker->addItem(QStringLiteral("Mixed"), int(BoolChoice::Mixed));
            row.picker->addItem(kDash, int(BoolChoice::Unset));
            row.picker->addItem(QStringLiteral("Yes"), int(BoolChoice::Yes));
            row.picker->addItem(QStringLiteral("No"), int(BoolChoice::No));
        }
        // The list was just matched to the choice, so the search finds it: "Yes" is at index 1
        // when "Mixed" is absent.
        row.picker->setCurrentIndex(row.picker->findData(int(choice)));
        text->hide();
        return;
    }
    if (row.rating) {
        // Without a stored integer the rating is set to 0. When editable, it stays visible so that
        // a value can be chosen, and the trailing text says why it is empty.
        row.rating->setRating(hasInt ? int(stored->intValue()) : 0);
        if (m_editable) {
            // The trailer only while nothing is stored.
            text->setText(mixed ? QStringLiteral("Mixed") : kDash);
            text->setFont(TextStyle::font(TextStyle::Style::Caption));
            TextStyle::setColor(text, TextStyle::secondary(palette()));
            text->setVisible(!hasInt);
            return;
        }
        // Read-out: the rating when stored, else a dash.
        row.rating->setVisible(hasInt && !mixed);
    }
    // Read-outs.
    text->setFont(TextStyle::font(TextStyle::Style::Callout));
    // An earlier refresh may have hidden the text in favour of the rating, so each read-out starts
    // with it visible.
    text->setVisible(true);
    if (mixed) {
        text->setText(kDash);
        text->setToolTip(kMixedTip);
        TextStyle::setColor(text, TextStyle::tertiary(palette()));
    } else if (row.field.type == FieldType::Boolean && hasBool) {
        text->setText(stored->boolValue() ? QStringLiteral("Yes") : QStringLiteral("No"));
        TextStyle::setColor(text, palette().color(QPalette::WindowText));
    } else if (row.field.type == FieldType::Scale && hasInt) {
        text->hide();
    } else {
        text->setText(kDash);
        TextStyle::setColor(text, TextStyle::tertiary(palette()));
    }
}

} // namespace frondel
