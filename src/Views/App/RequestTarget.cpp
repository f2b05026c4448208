/*
 * Keeps one process-wide list of browser states, latest activation first, and falls back on it
 * when the store's active browser cannot take a request.
 */
#include "Views/App/RequestTarget.h"

#include "Browser/BrowserState.h"
#include "Store/LibraryStore.h"

#include <QList>
#include <QPointer>

namespace frondel::RequestTarget {

namespace {

// Most recent first; closed windows' states drop out by themselves.
QList<QPointer<BrowserState>> &history()
{
    static QList<QPointer<BrowserState>> states;
    return states;
}

} // namespace

void noteBrowserWindowActivated(BrowserState &browser)
{
    Q_ASSERT(!browser.isPageWindow());
    QList<QPointer<BrowserState>> &states = history();
    // Removing the browser's earlier place first keeps each state in the list once: A, B, C
    // becomes C, A, B when C is activated.
    states.removeIf([&](const QPointer<BrowserState> &s) { return s.isNull() || s == &browser; });
    states.prepend(&browser);
}

BrowserState *browserForRequests(const LibraryStore &store)
{
    if (auto *active = qobject_cast<BrowserState *>(store.activeBrowser())) {
        if (!active->isPageWindow())
            return active;
    }
    for (const QPointer<BrowserState> &state : std::as_const(history())) {
        // Null means the state was destroyed after the last activation.
        if (state)
            return state.data();
    }
    return nullptr;
}

} // namespace frondel::RequestTarget
