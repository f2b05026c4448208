#pragma once
// AIDraftConfirmation: the question asked before AI tagging replaces what
// clips already hold, and the request that asks it.
//
// Title "Tag this clip with AI?" for one clip, else "Tag <n> clips with
// AI?"; the message only when something would be replaced; the buttons
// "Tag with AI" (destructive) and "Cancel". Every tag-with-AI control asks
// through here, so the wording exists once.
//
// GUI thread only (request() reads the store and runs the Alerts seam).
#include "Support/Alerts.h"

#include <QSet>
#include <QString>

class QObject;

namespace frondel {

class LibraryStore;

namespace AIDraftConfirmation {

inline constexpr const char *kReplaceMessage =
    "Tagging with AI will replace the highlights and all the properties except the ones marked as manual.";

// The alert for `clipCount` clips; `replaces`: whether any already holds a
// tag, value, highlight, name or description.
Alerts::Alert alert(qsizetype clipCount, bool replaces);
// The same for `clipIDs`, reading from the store whether any holds something.
Alerts::Alert alert(LibraryStore &store, const QSet<QString> &clipIDs);

// Queues the clips for AI tagging: at once when none holds anything yet,
// else after asking through Alerts over `window`. Nothing for no ids.
// True when the clips were handed to the tagging queue.
bool request(LibraryStore &store, const QSet<QString> &clipIDs, QObject *window);

} // namespace AIDraftConfirmation

} // namespace frondel
