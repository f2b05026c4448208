/*
 * Builds the menu in three runs: built-in keys, property keys, then Relevance when it applies.
 * `first` passes the divider along, so it lands on whichever item comes first after the built-in
 * ones. choosing() works apart from the list and gives a newly picked key its starting direction.
 */
#include "Browser/SortMenuItems.h"

namespace frondel::SortMenuItems {

QList<Item> keys(const QList<Field> &fields, const ActiveFilters &filters, const ClipSortOrder &current)
{
    using K = ClipSortKey::Kind;
    QList<Item> items{
        {QStringLiteral("Imported"), ClipSortKey::of(K::Imported)},
        {QStringLiteral("Created"), ClipSortKey::of(K::Created)},
        {QStringLiteral("Name"), ClipSortKey::of(K::Name)},
        {QStringLiteral("Duration"), ClipSortKey::of(K::Duration)},
        {QStringLiteral("File size"), ClipSortKey::of(K::Size)},
        {QStringLiteral("Dimensions"), ClipSortKey::of(K::Pixels)},
    };
    bool first = true;
    for (const Field &field : fields) {
        // The key refers to its property by id, so a field without one cannot be sorted by.
        if (!field.id)
            continue;
        ClipSortKey key;
        switch (field.type) {
        case FieldType::MultiSelect:
        case FieldType::SingleSelect:
            key = ClipSortKey::tags(*field.id);
            break;
        case FieldType::Boolean:
            key = ClipSortKey::boolean(*field.id);
            break;
        case FieldType::Text:
            key = ClipSortKey::text(*field.id);
            break;
        case FieldType::Scale:
            key = ClipSortKey::scale(*field.id);
            break;
        }
        items.append({field.name, key, first});
        first = false;
    }
    const bool hasQuery = filters.predicate && !filters.predicate->textQueries().isEmpty();
    // Relevance stays listed while it is the current sort, even after the query is gone. With no
    // property items before it, `first` is still true and it gets the divider.
    if (hasQuery || current.key.kind() == K::Relevance)
        items.append({QStringLiteral("Relevance"), ClipSortKey::of(K::Relevance), first});
    return items;
}

ClipSortOrder choosing(const ClipSortKey &key)
{
    using K = ClipSortKey::Kind;
    const bool ascending = key.kind() == K::Name || key.kind() == K::Text || key.kind() == K::Tags;
    return ClipSortOrder{key, ascending};
}

} // namespace frondel::SortMenuItems
