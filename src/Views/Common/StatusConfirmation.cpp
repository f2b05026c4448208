/*
 * Builds a two- or three-way question from the clip count, runs it, and turns the answer into a
 * store reset or into nothing. The overload with `pending` wraps the plain one, publishing the
 * clips before the question opens and withdrawing them after it returns.
 */
#include "Views/Common/StatusConfirmation.h"

#include "Store/LibraryStore.h"
#include "Support/Alerts.h"

#include <QPointer>

namespace frondel::StatusConfirmation {

void confirmReset(LibraryStore &store, const QSet<QString> &clipIDs, QObject *window)
{
    if (clipIDs.isEmpty())
        return;
    const bool one = clipIDs.size() == 1;
    Alerts::Alert alert;
    alert.style = Alerts::Style::Confirmation;
    alert.title = one ? QStringLiteral("Reset this clip?") : QStringLiteral("Reset %1 clips?").arg(clipIDs.size());
    alert.message = QStringLiteral("Every tag, value, the description, the name and the highlights are removed, and "
                                   "any AI request is taken back. Set to New puts %1 back to just imported; Keep "
                                   "Status leaves %2 status as it is.")
                        .arg(one ? QStringLiteral("the clip") : QStringLiteral("the clips"),
                             one ? QStringLiteral("its") : QStringLiteral("their"));
    // The order matters: the answer is compared with these positions, 0 for the reset to New and 1
    // for the reset that keeps the status. Other answers, Cancel at 2 among them, leave the store
    // untouched.
    alert.buttons = {Alerts::Button{QStringLiteral("Reset and Set to New"), Alerts::Role::Destructive},
                     Alerts::Button{QStringLiteral("Reset, Keep Status"), Alerts::Role::Destructive},
                     Alerts::Button{QStringLiteral("Cancel"), Alerts::Role::Cancel}};
    const int choice = Alerts::shared().run(alert, window);
    if (choice == 0)
        store.reset(clipIDs, true);
    else if (choice == 1)
        store.reset(clipIDs, false);
}

void confirmReset(LibraryStore &store, const std::optional<QSet<QString>> &clipIDs,
                  std::optional<QSet<QString>> &pending, QObject *owner, QObject *window)
{
    pending = clipIDs;
    if (!pending)
        return;
    // The owner can be destroyed while the question is open, and `pending` with it, so the
    // reference is touched again only if the guard still holds.
    const QPointer<QObject> alive(owner);
    confirmReset(store, *clipIDs, window);
    if (alive)
        pending.reset();
}

} // namespace frondel::StatusConfirmation
