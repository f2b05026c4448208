#pragma once
// SidebarCountsRead: one read of the sidebar counts for every window that
// asks for the same library in the same turn of the GUI thread.
//
// A request never joins a read that has already started: the first request
// for a database schedules the read for the next turn, and every request
// made before that turn shares it. So each window still gets numbers read
// after it asked, exactly as a read of its own would give them; a window
// that asks again joins (or starts) a newer read and drops the older answer
// by its own generation.
//
// GUI thread only. The read runs on the database's pool; an answer is handed
// only to receivers still alive.
#include "Query/SidebarCounts.h"
#include "Support/Result.h"

#include <QObject>
#include <functional>
#include <memory>

namespace frondel {

class AppDatabase;

namespace SidebarCountsRead {

using Done = std::function<void(Result<SidebarCounts>)>;

// Hands `done` (if `receiver` is still alive then) the counts of a read of
// `database` that starts after this call.
void request(const std::shared_ptr<AppDatabase> &database, QObject *receiver, Done done);

// How many reads have started since the process began.
quint64 readsStarted();

} // namespace SidebarCountsRead

} // namespace frondel
