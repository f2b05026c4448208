#pragma once
// FilterSummary: the text of the one-line filter strip shown while the
// builder is folded. The top-level conditions (an All root's children, else
// the root alone) are labelled and joined with " · "; a top-level condition
// that is still being filled in (a tag list with no tag picked, a text with
// nothing but blanks) reads "<subject>: no tags picked" or "<subject>:
// nothing typed" instead of its bare label. Conditions nested in groups get
// the plain FilterNode::label().
//
// GUI thread only (reads the store's catalog).
#include "Models/FilterNode.h"

#include <QString>
#include <optional>

namespace frondel {

class LibraryStore;

namespace FilterSummary {

// The strip's label of one top-level condition.
QString itemLabel(const FilterNode &node, const LibraryStore &store);
// The whole strip text; empty for no filter.
QString text(const std::optional<FilterNode> &predicate, const LibraryStore &store);

} // namespace FilterSummary
} // namespace frondel
