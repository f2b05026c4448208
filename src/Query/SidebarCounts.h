#pragma once
// SidebarCounts: the numbers shown beside the sidebar's rows, read at once
// by ClipQuery::sidebarCounts(). A plain value, copied freely.
//
// The total, the status counts and the two AI counts include archived
// clips; the tag, yes/no and scale counts leave them out, as the rows they
// stand beside list no archived clip.
#include "Models/ClipStatus.h"
#include "Models/Shelf.h"

#include <QHash>

namespace frondel {

struct SidebarCounts
{
    // Every clip, archived ones included.
    int all = 0;
    // Clips per status; a status without clips has no entry, and a stored
    // status text that is no raw value counts in `all` only.
    QHash<ClipStatus, int> byStatus;
    // Clips queued for or being processed by the AI.
    int withAI = 0;
    // Clips whose last AI job failed.
    int aiFailed = 0;
    // Non-archived clips per tag id.
    QHash<qint64, int> byTag;
    // Non-archived clips per yes/no property id and stored value.
    QHash<qint64, QHash<bool, int>> byBool;
    // Non-archived clips per scale property id whose value reaches each
    // threshold of ClipQuery::kScaleSidebarThresholds; only thresholds that
    // some clip reaches have an entry.
    QHash<qint64, QHash<int, int>> byScaleAtLeast;

    // The number beside a shelf; it matches what the shelf lists.
    int count(Shelf shelf) const;

    friend bool operator==(const SidebarCounts &, const SidebarCounts &) = default;
};

} // namespace frondel
