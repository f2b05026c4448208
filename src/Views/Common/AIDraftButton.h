#pragma once
// AIDraftButton: how every control sends clips to the AI for tagging. An
// empty set does nothing; when any of the clips already holds something (a
// name, a description, a tag, a value, a highlight) the caller's pending
// request is set so its AIDraftConfirmation asks first; otherwise the clips
// are queued at once (the store skips clips already queued or processing).
//
// GUI thread only.
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace frondel {

class LibraryStore;

namespace AIDraftButton {

// The help text of the tag-with-AI controls.
QString draftHelp();

enum class Outcome { Nothing, Asked, Queued };

// `asking` receives the set when the caller must ask first.
Outcome request(const QSet<QString> &clipIDs, LibraryStore &store,
                const std::function<void(const QSet<QString> &)> &asking);

// A view's pending request (its `pending` member) set to `ids`: with ids,
// asks the AIDraftConfirmation question over `view`'s window; "Tag with AI"
// queues the ids still pending when the answer comes (the view may have
// dropped them meanwhile), and any answer clears the request. `view` may
// be deleted while the question is open: nothing of it is touched then.
void setPending(QWidget &view, std::optional<QSet<QString>> &pending, const std::optional<QSet<QString>> &ids,
                LibraryStore &store);

} // namespace AIDraftButton
} // namespace frondel
