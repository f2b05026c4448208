#pragma once
// StatusConfirmation: the question asked before clips are reset ("Reset
// this clip?" / "Reset 3 clips?"), through the Alerts seam, and the reset
// it leads to: "Reset and Set to New", "Reset, Keep Status" or "Cancel".
// Shared by every control that offers Reset… (context menu, inspector).
//
// GUI thread only.
#include <QSet>
#include <QString>
#include <optional>

class QObject;

namespace frondel {

class LibraryStore;

namespace StatusConfirmation {

// Asks about resetting `clipIDs` (nothing for none) and resets them as
// chosen. `window` is the alert's window (may be null).
void confirmReset(LibraryStore &store, const QSet<QString> &clipIDs, QObject *window);

// The same for a control that shows the question's clips while it is open:
// `pending` (a member of `owner`) holds `clipIDs` until the answer, then is
// cleared, unless `owner` went away meanwhile. An empty `clipIDs` clears it.
void confirmReset(LibraryStore &store, const std::optional<QSet<QString>> &clipIDs,
                  std::optional<QSet<QString>> &pending, QObject *owner, QObject *window);

} // namespace StatusConfirmation
} // namespace frondel
