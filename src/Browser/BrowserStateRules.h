#pragma once
// Small rules the browser state's sources share: relevance order, whether
// filters hold text and which part of them narrows the list, the shelf whose
// look a row uses, how a saved view's stored look is read, and a row's text
// in the timing log. Internal to the BrowserState sources; nothing else
// includes it.
#include "Models/ActiveFilters.h"
#include "Models/ClipSortOrder.h"
#include "Models/SavedView.h"
#include "Models/Shelf.h"
#include "Models/SidebarSelection.h"
#include "Models/ViewState.h"
#include "Query/ClipQuery.h"

#include <QString>

namespace frondel::browser {

// The direction of a relevance sort plays no part: the best match is first.
inline bool isRelevance(const ClipSortOrder &order)
{
    return order.key.kind() == ClipSortKey::Kind::Relevance;
}

inline ClipSortOrder relevanceOrder()
{
    return ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::Relevance), false};
}

// Whether the tree holds a text condition whose text is not blank.
inline bool holdsText(const ActiveFilters &filters)
{
    return filters.predicate && !filters.predicate->textQueries().isEmpty();
}

// The part of the filters that narrows the list (ClipQuery::narrowingPart).
inline std::optional<FilterNode> narrowingPart(const ActiveFilters &filters)
{
    return filters.predicate ? ClipQuery::narrowingPart(*filters.predicate) : std::nullopt;
}

// A shelf row's shelf; every other row uses the All shelf's look.
inline Shelf shelfOf(const SidebarSelection &row)
{
    return row.kind() == SidebarSelection::Kind::Shelf ? row.shelfValue() : Shelf::All;
}

// A saved view's look as this window reads it: the default look when the
// view has none. A stored relevance sort (written by older versions, or by
// the command-line tool) stands for the sort it replaced, which was not
// kept: newest first, as for a window with no sort before relevance.
inline ViewState storedViewLook(const SavedView &view)
{
    ViewState look = view.viewState().value_or(ViewState::defaultState());
    if (isRelevance(look.sort))
        look.sort = ClipSortOrder::newestImportFirst();
    return look;
}

// The case name with its values in parentheses: "shelf(all)", "view(3)",
// "tag(12)", "boolValue(4, true)", "scaleAtLeast(5, 3)".
inline QString rowText(const SidebarSelection &row)
{
    switch (row.kind()) {
    case SidebarSelection::Kind::Shelf:
        return QStringLiteral("shelf(%1)").arg(rawValue(row.shelfValue()));
    case SidebarSelection::Kind::View:
        return QStringLiteral("view(%1)").arg(row.viewId());
    case SidebarSelection::Kind::Tag:
        return QStringLiteral("tag(%1)").arg(row.tagId());
    case SidebarSelection::Kind::BoolValue:
        return QStringLiteral("boolValue(%1, %2)")
            .arg(row.fieldId())
            .arg(row.value() ? QStringLiteral("true") : QStringLiteral("false"));
    case SidebarSelection::Kind::ScaleAtLeast:
        return QStringLiteral("scaleAtLeast(%1, %2)").arg(row.fieldId()).arg(row.minimum());
    }
    return QString();
}

} // namespace frondel::browser
