/*
 * Orders the tag rows by the clicked column, then by name, then by id. Text goes through one
 * collator set up in the constructor, counts are compared as integers.
 */
#include "Views/Properties/TagSortProxy.h"

#include "Views/Properties/TagTableModel.h"

namespace frondel {

TagSortProxy::TagSortProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    // The C locale compares code points and ignores numeric mode, so under
    // LANG=C "Take 10" would sort before "Take 2": collate as English then.
    if (QLocale().language() == QLocale::C)
        m_collator = QCollator(QLocale(QLocale::English, QLocale::UnitedStates));
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    setSortRole(TagTableModel::SortRole);
    // Sorts again when the source reports changed cells, so a new count moves its row at once.
    setDynamicSortFilter(true);
}

bool TagSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Reads another column of the same row, which the name fallback needs when the sorted column
    // is Items.
    const auto cell = [](const QModelIndex &index, int column) {
        return index.sibling(index.row(), column).data(TagTableModel::SortRole);
    };
    if (left.column() == TagTableModel::ItemsColumn) {
        const int a = cell(left, TagTableModel::ItemsColumn).toInt();
        const int b = cell(right, TagTableModel::ItemsColumn).toInt();
        if (a != b)
            return a < b;
    } else {
        const int order = m_collator.compare(cell(left, left.column()).toString(), cell(right, left.column()).toString());
        if (order != 0)
            return order < 0;
    }
    const int byName = m_collator.compare(cell(left, TagTableModel::TagColumn).toString(),
                                          cell(right, TagTableModel::TagColumn).toString());
    if (byName != 0)
        return byName < 0;
    // "Beach" and "beach" collate as equal, so two such tags with 3 items each are ordered by id.
    return left.data(TagTableModel::IdRole).toLongLong() < right.data(TagTableModel::IdRole).toLongLong();
}

} // namespace frondel
