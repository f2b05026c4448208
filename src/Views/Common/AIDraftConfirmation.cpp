/*
 * Builds the question about tagging clips and, in confirm(), runs it and queues the clips on a
 * yes; alert() alone serves callers that run the question themselves.
 */
#include "Views/Common/AIDraftConfirmation.h"

#include "Store/LibraryStore.h"

namespace frondel::AIDraftConfirmation {

Alerts::Alert alert(LibraryStore &store, const QSet<QString> &clipIDs)
{
    Alerts::Alert a;
    a.style = Alerts::Style::Confirmation;
    a.title = clipIDs.size() == 1 ? QStringLiteral("Tag this clip with AI?")
                                  : QStringLiteral("Tag %1 clips with AI?").arg(clipIDs.size());
    if (store.hasAnything(clipIDs))
        a.message = QStringLiteral("Tagging with AI will replace the highlights and all the properties except the "
                                   "ones marked as manual.");
    // The order matters: callers take answer 0, the first button, as the yes, so putting Cancel
    // first would swap the meaning.
    a.buttons = {Alerts::Button{QStringLiteral("Tag with AI"), Alerts::Role::Destructive},
                 Alerts::Button{QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    return a;
}

bool confirm(LibraryStore &store, const QSet<QString> &clipIDs, QObject *window)
{
    if (clipIDs.isEmpty())
        return false;
    if (Alerts::shared().run(alert(store, clipIDs), window) != 0)
        return false;
    store.requestAIDraft(clipIDs);
    return true;
}

} // namespace frondel::AIDraftConfirmation
