#pragma once
// StatusConfirmation: the question asked before clips are reset ("Reset
// this clip?" / "Reset 3 clips?"), through the Alerts seam, and the reset
// it leads to: "Reset and Set to New", "Reset, Keep Status" or "Cancel".
// Shared by every control that offers Reset… (context menu, inspector).
//
// GUI thread only.
#include <QSet>
#include <QString>

class QObject;

namespace frondel {

class LibraryStore;

namespace StatusConfirmation {

// Asks about resetting `clipIDs` (nothing for none) and resets them as
// chosen. `window` is the alert's window (may be null).
void confirmReset(LibraryStore &store, const QSet<QString> &clipIDs, QObject *window);

} // namespace StatusConfirmation
} // namespace frondel
