#include "Views/Common/AIDraftButton.h"

#include "Store/LibraryStore.h"

namespace frondel::AIDraftButton {

QString draftHelp()
{
    return QStringLiteral("Tag with AI — names and describes the clip, fills the AI properties and marks its "
                          "highlights, in place of what's there; the clip keeps its status");
}

Outcome request(const QSet<QString> &clipIDs, LibraryStore &store,
                const std::function<void(const QSet<QString> &)> &asking)
{
    if (clipIDs.isEmpty())
        return Outcome::Nothing;
    // A failed read answers yes: the user is asked rather than overwritten.
    if (store.hasAnything(clipIDs)) {
        if (asking)
            asking(clipIDs);
        return Outcome::Asked;
    }
    store.requestAIDraft(clipIDs);
    return Outcome::Queued;
}

} // namespace frondel::AIDraftButton
