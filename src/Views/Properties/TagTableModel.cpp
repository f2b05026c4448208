/*
 * Holds the tag table's rows and answers the views and the sort through roles: display text to
 * show, raw values to sort by, the id to drag by. Rows come in through setRows alone, which either
 * patches them in place or resets the model.
 */
#include "Views/Properties/TagTableModel.h"

#include "Support/TagPalette.h"
#include "Views/Common/TextStyle.h"


namespace frondel {

void TagTableModel::setRows(const QList<Row> &rows)
{
    // Rows are matched by id and position. The size test comes first, so the loop never reads past
    // the shorter list.
    bool sameTags = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameTags && i < rows.size(); ++i)
        sameTags = rows[i].tag.id == m_rows[i].tag.id;
    if (!sameTags) {
        // A reset makes attached views drop their selection and current row, which is why it is
        // kept for a changed set or order of tags.
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // With the second of three counts going from 4 to 5, only row 1 is announced and the view
        // keeps its selection.
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = rows[i];
        emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
    }
}

int TagTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TagTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TagTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    const bool emptyDescription = row.tag.description.isEmpty();
    switch (role) {
    case IdRole:
        return row.tag.id.value_or(-1);
    case ColorRole: {
        const std::optional<QColor> color = TagPalette::color(row.tag.colorHex);
        return color ? QVariant(*color) : QVariant();
    }
    case IsEmptyRole:
        return emptyDescription;
    // An empty description sorts as empty text, not as the dash that is displayed, and the count
    // stays a number so that 10 follows 9.
    case SortRole:
        switch (index.column()) {
        case TagColumn: return row.tag.name;
        case DescriptionColumn: return row.tag.description;
        default: return row.itemCount;
        }
    case Qt::DisplayRole:
        switch (index.column()) {
        case TagColumn: return row.tag.name;
        case DescriptionColumn: return emptyDescription ? QStringLiteral("—") : row.tag.description;
        default: return row.itemCount;
        }
    case Qt::ToolTipRole:
        // The tip gives the whole description, since the cell may cut it short.
        if (index.column() == DescriptionColumn && !emptyDescription)
            return row.tag.description;
        return {};
    case Qt::ForegroundRole:
        if (index.column() == DescriptionColumn)
            return emptyDescription ? TextStyle::tertiary() : TextStyle::secondary();
        if (index.column() == ItemsColumn)
            return TextStyle::secondary();
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ItemsColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TagTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TagColumn: return QStringLiteral("Tag");
    case DescriptionColumn: return QStringLiteral("Description");
    case ItemsColumn: return QStringLiteral("Items");
    default: return {};
    }
}

Qt::ItemFlags TagTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the drag flag the view would never call startDrag for a row.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

} // namespace frondel
