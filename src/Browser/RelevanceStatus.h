#pragma once
// RelevanceStatus: the sentence under the clips while the filter holds a
// text query: that matching is under way, that meaning search is off, or
// how many clips matched which words, with a note on the meaning model
// (loading, reading descriptions, clips with nothing to match). Also
// whether the footer's indicator spins.
//
// Pure over the values handed in; any thread.
#include "Models/Field.h"
#include "Models/FilterNode.h"
#include "Search/Embedding/EmbeddingIndexer.h"

#include <QList>
#include <QString>
#include <optional>

namespace frondel::RelevanceStatus {

struct Inputs
{
    std::optional<FilterNode> tree;
    bool isSearching = false;
    qsizetype count = 0; // the clips listed
    EmbeddingIndexer::Status status;
    int withoutProse = 0;
    QList<Field> fields;
};

// Whether the footer shows at all: the tree has a text query.
bool shows(const std::optional<FilterNode> &tree);
// "text", "name", "description", a property's name, or "property" for one
// that is gone.
QString targetLabel(const FilterNode::TextTarget &target, const QList<Field> &fields);
QString sentence(const Inputs &in);
// Searching, or a meaning query while the model loads or reads.
bool spins(const Inputs &in);

} // namespace frondel::RelevanceStatus
