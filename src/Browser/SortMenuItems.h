#pragma once
// SortMenuItems: what the sort menu offers and what choosing a key sorts
// by. Keys: the built-in ones, then one per property that has an id (its
// type decides the key: select → tags, yes/no → bool, text → text, scale →
// scale), then "Relevance" while the filter has a text query or relevance
// is already the sort. A new key starts ascending for name, text and tag
// keys (A to Z) and descending for every other key.
//
// Pure; any thread.
#include "Models/ActiveFilters.h"
#include "Models/ClipSortOrder.h"
#include "Models/Field.h"

#include <QList>
#include <QString>

namespace frondel::SortMenuItems {

struct Item
{
    QString title;
    ClipSortKey key;
    bool dividerBefore = false;
};

QList<Item> keys(const QList<Field> &fields, const ActiveFilters &filters, const ClipSortOrder &current);
// The sort that choosing `key` gives.
ClipSortOrder choosing(const ClipSortKey &key);

} // namespace frondel::SortMenuItems
