/*
 * Turns the store's errors and trash failures into alerts, one after another. Store signals lead
 * to schedule(), which queues presentAll(); that reads the store again after each alert until
 * nothing is left. Each present method must therefore clear what it showed, or the loop would ask
 * again.
 */
#include "Views/App/StoreAlertPresenter.h"

#include "Store/LibraryStore.h"
#include "Support/Alerts.h"

#include <QWidget>

namespace frondel {

StoreAlertPresenter::StoreAlertPresenter(LibraryStore &store, std::function<QWidget *()> windowForAlerts,
                                         QObject *parent)
    : QObject(parent), m_store(store), m_windowForAlerts(std::move(windowForAlerts))
{
    connect(&m_store, &LibraryStore::presentedErrorChanged, this, &StoreAlertPresenter::schedule);
    connect(&m_store, &LibraryStore::trashFailuresChanged, this, &StoreAlertPresenter::schedule);
    // Picks up what was published before the signals were connected.
    schedule();
}

void StoreAlertPresenter::schedule()
{
    // Several signals before the queued call runs lead to one call, and a signal for a cleared
    // error queues nothing.
    if (m_scheduled || (!m_store.presentedError() && m_store.trashFailures().isEmpty()))
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &StoreAlertPresenter::presentAll, Qt::QueuedConnection);
}

void StoreAlertPresenter::presentAll()
{
    // Reset before any alert runs, so that a signal arriving meanwhile can queue another call.
    m_scheduled = false;
    // Re-entered from an alert's own event loop: the loop below picks up
    // whatever arrived once the open alert closes.
    if (m_showing)
        return;
    m_showing = true;
    for (;;) {
        if (const std::optional<AppError> error = m_store.presentedError())
            presentError(*error);
        else if (!m_store.trashFailures().isEmpty())
            presentTrashFailures();
        else
            break;
    }
    m_showing = false;
}

void StoreAlertPresenter::presentError(const AppError &error)
{
    Alerts::Alert alert;
    alert.title = error.title;
    alert.message = error.message;
    alert.buttons = {Alerts::Button{QStringLiteral("OK"), Alerts::Role::Cancel}};
    Alerts::shared().run(alert, m_windowForAlerts ? m_windowForAlerts() : nullptr);
    // If error 8 replaced error 7 while 7 was on screen, the ids differ and 8 stays for the next
    // round.
    if (m_store.presentedError() && m_store.presentedError()->id == error.id)
        m_store.setPresentedError(std::nullopt);
}

void StoreAlertPresenter::presentTrashFailures()
{
    // A copy, because the store's list can change while the question is open; the deletion then
    // covers exactly the files that were counted.
    const QList<MediaItem> failures = m_store.trashFailures();
    Alerts::Alert alert;
    alert.style = Alerts::Style::Confirmation;
    alert.title = QString::number(failures.size()) + QStringLiteral(" file(s) couldn't be moved to the Trash.");
    alert.message = QStringLiteral("This can happen on volumes without a Trash. Deleting permanently cannot be undone.");
    alert.buttons = {Alerts::Button{QStringLiteral("Delete Permanently"), Alerts::Role::Destructive},
                     Alerts::Button{QStringLiteral("Keep in Library"), Alerts::Role::Cancel}};
    const int choice = Alerts::shared().run(alert, m_windowForAlerts ? m_windowForAlerts() : nullptr);
    // The choice is compared with the button's position in the list above, so Delete Permanently
    // must stay first.
    if (choice == 0)
        m_store.deletePermanently(failures); // empties the list, or reports what it could not delete
    // Any way out empties the list, unless a newer list replaced the one
    // shown: that one is asked about next.
    if (!m_store.trashFailures().isEmpty() && m_store.trashFailures() == failures)
        m_store.dismissTrashFailures();
}

} // namespace frondel
