/*
 * Words the question put before AI tagging and asks it only when some clip already holds
 * something. request() checks the store, runs the alert if needed and queues the clips unless it
 * was declined.
 */
#include "Store/AIDraftConfirmation.h"

#include "Store/LibraryStore.h"

namespace frondel::AIDraftConfirmation {

Alerts::Alert alert(qsizetype clipCount, bool replaces)
{
    Alerts::Alert a;
    a.style = Alerts::Style::Confirmation;
    a.title = clipCount == 1 ? QStringLiteral("Tag this clip with AI?")
                             : QStringLiteral("Tag %1 clips with AI?").arg(clipCount);
    a.message = replaces ? QString::fromLatin1(kReplaceMessage) : QString();
    // The order matters: request() goes ahead only when run() returns 0, so the tagging button
    // must stay first and "Cancel" after it.
    a.buttons = {{QStringLiteral("Tag with AI"), Alerts::Role::Destructive},
                 {QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    return a;
}

Alerts::Alert alert(LibraryStore &store, const QSet<QString> &clipIDs)
{
    return alert(clipIDs.size(), store.hasAnything(clipIDs));
}

bool request(LibraryStore &store, const QSet<QString> &clipIDs, QObject *window)
{
    if (clipIDs.isEmpty())
        return false;
    if (store.hasAnything(clipIDs)) {
        // Asked again at the moment of asking: the answer decides the message.
        if (Alerts::shared().run(alert(clipIDs.size(), true), window) != 0)
            return false;
    }
    store.requestAIDraft(clipIDs);
    return true;
}

} // namespace frondel::AIDraftConfirmation
