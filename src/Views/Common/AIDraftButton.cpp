/*
 * Sends clips to the AI queue, or has the caller ask first. request() decides by what the store
 * holds and hands the set to the caller's `asking`, while setPending() runs the question and
 * queues on a yes.
 */
#include "Views/Common/AIDraftButton.h"

#include "Store/AIDraftConfirmation.h"
#include "Store/LibraryStore.h"
#include "Support/Alerts.h"

#include <QPointer>
#include <QWidget>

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

void setPending(QWidget &view, std::optional<QSet<QString>> &pending, const std::optional<QSet<QString>> &ids,
                LibraryStore &store)
{
    pending = ids;
    if (!pending)
        return;
    const QSet<QString> asked = *pending;
    // The view may be gone when run() returns, and `pending` with it, so this is tested before
    // `pending` is read again.
    QPointer<QWidget> alive(&view);
    const bool confirmed = Alerts::shared().run(AIDraftConfirmation::alert(store, asked), view.window()) == 0;
    if (!alive)
        return;
    // Reads `pending`, not the copy `asked`: if the view dropped two of five ids meanwhile, three
    // are queued.
    if (confirmed && pending)
        store.requestAIDraft(*pending);
    pending.reset();
}

} // namespace frondel::AIDraftButton
