/*
 * Labels the top-level conditions one by one and joins them. itemLabel() looks for two unfinished
 * shapes first, an empty tag list and a blank text, and leaves other conditions to the node's own
 * label with the store's catalog.
 */
#include "Browser/FilterSummary.h"

#include "Store/LibraryStore.h"

#include <QStringList>

namespace frondel::FilterSummary {

QString itemLabel(const FilterNode &node, const LibraryStore &store)
{
    if (const auto *tags = node.as<FilterNode::Tags>()) {
        // An empty tag list counts as unfinished in these modes alone; in another mode the node's
        // own label is used.
        const bool listsTags = tags->mode == FilterNode::TagMode::AnyOf || tags->mode == FilterNode::TagMode::AllOf ||
                               tags->mode == FilterNode::TagMode::NoneOf;
        if (listsTags && tags->ids.isEmpty())
            return store.fieldName(tags->fieldId).value_or(QStringLiteral("Tags")) + QStringLiteral(": no tags picked");
    }
    if (const auto *text = node.as<FilterNode::Text>()) {
        if (text->text.trimmed().isEmpty()) {
            QString subject;
            switch (text->target.kind()) {
            case FilterNode::TextTarget::Kind::Prose:
                subject = QStringLiteral("Text");
                break;
            case FilterNode::TextTarget::Kind::Name:
                subject = QStringLiteral("Name");
                break;
            case FilterNode::TextTarget::Kind::Description:
                subject = QStringLiteral("Description");
                break;
            case FilterNode::TextTarget::Kind::Field:
                // A blank text on a property named Mood reads "Mood: nothing typed"; when the
                // store has no name for the id, it reads "Property: nothing typed".
                subject = store.fieldName(text->target.fieldId()).value_or(QStringLiteral("Property"));
                break;
            }
            return subject + QStringLiteral(": nothing typed");
        }
    }
    return node.label(store.labelCatalog());
}

QString text(const std::optional<FilterNode> &predicate, const LibraryStore &store)
{
    if (!predicate)
        return QString();
    QStringList labels;
    for (const FilterNode &item : predicate->topLevelConditions())
        labels.append(itemLabel(item, store));
    return labels.join(QStringLiteral(u" \u00B7 "));
}

} // namespace frondel::FilterSummary
