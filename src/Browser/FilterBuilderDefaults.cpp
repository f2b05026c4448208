/*
 * Walks the store's fields in their order and takes the first select one that has an id, since a
 * tag condition refers to its property by id.
 */
#include "Browser/FilterBuilderDefaults.h"

#include "Store/LibraryStore.h"

namespace frondel {

FilterNode FilterBuilderDefaults::condition(const LibraryStore &store)
{
    for (const Field &field : store.fields()) {
        if (field.id && isSelect(field.type))
            return FilterNode::tags(*field.id, FilterNode::TagMode::AnyOf, {});
    }
    return FilterNode::text(FilterNode::TextTarget::name(), FilterNode::TextMode::Fuzzy, QString());
}

} // namespace frondel
