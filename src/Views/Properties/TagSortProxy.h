#pragma once
// TagSortProxy: the sort of the tag table. Names and descriptions sort in
// the user's collation, ignoring case and reading numbers inside the text by
// value ("Take 2" before "Take 10"); Items sort by number. Rows equal in the
// sorted column fall back to the name, then the id, so the order is stable.
//
// GUI thread only.
#include <QCollator>
#include <QSortFilterProxyModel>

namespace frondel {

class TagSortProxy final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TagSortProxy(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QCollator m_collator;
};

} // namespace frondel
