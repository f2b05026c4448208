/*
 * Flattens the store's fields into one list of rows, with headers and captions around the property
 * rows. A property row holds its name and its position in the store's list, and data() looks up
 * everything else there on request. Positions are therefore valid only until the fields change, so
 * catalogChanged() rebuilds all rows inside a model reset. Drag targeting is the one state kept
 * here that does not come from the store.
 */
#include "Views/Properties/PropertyListModel.h"

#include "Store/LibraryStore.h"
#include "Views/Common/PropertyTypeStyle.h"

#include <algorithm>
#include <utility>

namespace frondel {

PropertyListModel::PropertyListModel(const LibraryStore &store, QObject *parent)
    : QAbstractListModel(parent), m_store(store)
{
    // The reset makes attached views drop their indexes and selection, since row numbers may now
    // mean other properties.
    connect(&store, &LibraryStore::catalogChanged, this, [this]() {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    rebuild();
}

void PropertyListModel::rebuild()
{
    m_rows.clear();
    // Row numbers are about to change, so an old target could highlight the wrong row. No
    // dataChanged() is needed, because the surrounding reset repaints everything.
    m_targeted = -1;
    m_rows.append({Kind::SectionHeader, QStringLiteral("Properties")});
    const QList<Field> &fields = m_store.fields();
    for (int i = 0; i < fields.size(); ++i)
        m_rows.append({Kind::Property, fields[i].name, i});
    if (fields.isEmpty())
        m_rows.append({Kind::EmptyCaption, QString::fromUtf8(kEmptyCaption)});
    m_rows.append({Kind::SectionHeader, QStringLiteral("Built-in")});
    m_rows.append({Kind::Description, QStringLiteral("Description")});
    m_rows.append({Kind::ManualNote, QString::fromUtf8(kManualNote)});
}

int PropertyListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant PropertyListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    if (role == KindRole)
        return int(row.kind);
    if (role == Qt::DisplayRole)
        return row.text;
    if (row.kind == Kind::Description && role == Qt::ToolTipRole)
        return QString::fromUtf8(kDescriptionHelp);
    if (row.kind != Kind::Property)
        return {};
    // at() needs a position inside the store's current list, which holds because the rows are
    // rebuilt whenever the catalog changes.
    const Field &field = m_store.fields().at(row.fieldPosition);
    switch (role) {
    case Qt::ToolTipRole:
        return helpText(field);
    case FieldIdRole:
        return field.id.value_or(-1);
    case TypeRole:
        return int(field.type);
    case ManualRole:
        return field.aiMode == FieldAIMode::Manual;
    case BadgeRole: {
        if (!isSelect(field.type) || !field.id)
            return 0;
        // Counted afresh over all tags at each request, so the number needs no cache; the check
        // above makes the dereference of the id valid.
        return int(std::count_if(m_store.tags().cbegin(), m_store.tags().cend(),
                                 [&](const FieldOption &tag) { return tag.fieldId == *field.id; }));
    }
    case AcceptsDropsRole:
        return isSelect(field.type);
    case TargetedRole:
        return index.row() == m_targeted;
    default:
        return {};
    }
}

Qt::ItemFlags PropertyListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    if (m_rows[index.row()].kind == Kind::Property)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    return Qt::ItemIsEnabled;
}

const QList<Field> &PropertyListModel::fields() const { return m_store.fields(); }

int PropertyListModel::rowOf(qint64 fieldId) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == Kind::Property
            && m_store.fields().at(m_rows[i].fieldPosition).id.value_or(-1) == fieldId)
            return i;
    }
    return -1;
}

// Returns a copy, so the result stays usable after a later rebuild.
std::optional<Field> PropertyListModel::fieldAt(int row) const
{
    const int position = fieldPosition(row);
    if (position < 0)
        return std::nullopt;
    return m_store.fields().at(position);
}

int PropertyListModel::fieldPosition(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].kind != Kind::Property)
        return -1;
    return m_rows[row].fieldPosition;
}

void PropertyListModel::setTargetedRow(int row)
{
    if (row == m_targeted)
        return;
    // Both the row losing the highlight and the one gaining it must repaint. Going from 3 to -1
    // signals row 3 alone, as the bounds check skips -1.
    const int old = std::exchange(m_targeted, row);
    for (int r : {old, row}) {
        if (r >= 0 && r < m_rows.size())
            emit dataChanged(index(r), index(r), {TargetedRole});
    }
}

QString PropertyListModel::helpText(const Field &field)
{
    QString text = field.aiMode == FieldAIMode::Manual ? QStringLiteral("Filled by you · ")
                                                       : QStringLiteral("Filled by AI · ");
    text += PropertyTypeStyle::label(field.type);
    if (!field.description.isEmpty())
        text += QStringLiteral(" — ") + field.description;
    return text;
}

// Splits the fields into taken and rest, then puts the taken ones back at insertAt, which drops by
// one for each taken entry before `to`. With A B C D, positions 0 and 2 and `to` 3, insertAt goes
// from 3 to 1, rest is B D, and the result is B A C D. Positions outside the list match no index
// and are ignored, and `to` is clamped.
QList<Field> PropertyListModel::moved(const QList<Field> &fields, const QList<int> &positions, int to)
{
    QList<int> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<Field> taken;
    QList<Field> rest;
    int insertAt = std::clamp(to, 0, int(fields.size()));
    for (int i = 0; i < fields.size(); ++i) {
        if (std::binary_search(sorted.cbegin(), sorted.cend(), i)) {
            taken.append(fields[i]);
            if (i < to)
                --insertAt;
        } else {
            rest.append(fields[i]);
        }
    }
    for (int i = 0; i < taken.size(); ++i)
        rest.insert(insertAt + i, taken[i]);
    return rest;
}

} // namespace frondel
