#pragma once
// TagTableModel: the rows of the properties manager's tag table, one per
// tag given by the manager (the chosen property's tags, or every tag), in
// three columns: "Tag", "Description" ("—" when empty) and "Items" (the
// number of clips outside the archive carrying the tag, as the active
// browser's sidebar counted them). Sorting is TagSortProxy's.
//
// GUI thread only. Holds copies of the tags, never pointers into the store.
#include "Models/FieldOption.h"

#include <QAbstractTableModel>
#include <QList>

namespace frondel {

class TagTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TagColumn, DescriptionColumn, ItemsColumn, ColumnCount };
    enum Role {
        IdRole = Qt::UserRole + 1, // qint64: the tag's id, −1 without one
        SortRole,                  // the column's raw value: name, description or count
        ColorRole,                 // QColor of the tag, invalid when it has none that reads
        IsEmptyRole,               // bool: the description is empty (drawn "—")
    };

    struct Row
    {
        FieldOption tag;
        int itemCount = 0;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the rows: only the changed cells repaint when the same tags
    // come back in the same order; otherwise the model resets.
    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<Row> m_rows;
};

} // namespace frondel
