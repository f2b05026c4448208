#pragma once
// AIDraftConfirmation: the question before clips that hold something are
// tagged with AI ("Tag this clip with AI?" / "Tag 12 clips with AI?"),
// through the Alerts seam: "Tag with AI" (destructive) queues the clips,
// "Cancel" (and Escape) does nothing. The replace warning shows only when
// the clips hold something, read from the store as the alert is built.
//
// GUI thread only.
#include "Support/Alerts.h"

#include <QSet>
#include <QString>

class QObject;

namespace frondel {

class LibraryStore;

namespace AIDraftConfirmation {

Alerts::Alert alert(LibraryStore &store, const QSet<QString> &clipIDs);
// Asks (nothing for an empty set) and queues the clips when confirmed.
// Returns whether they were queued.
bool confirm(LibraryStore &store, const QSet<QString> &clipIDs, QObject *window);

} // namespace AIDraftConfirmation
} // namespace frondel
