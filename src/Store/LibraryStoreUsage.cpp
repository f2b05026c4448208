// LibraryStore: the AI usage log and import defaults.
#include "Store/LibraryStore.h"

#include "Library/Library.h"
#include "Media/LibraryService.h"
#include "Store/LibraryStoreEditing.h"
#include "Models/AICall.h"

#include <QLoggingCategory>

namespace frondel {

namespace {

Q_LOGGING_CATEGORY(lcUsage, "frondel.usage")

} // namespace

void LibraryStore::recordAICall(const AICall &call)
{
    assertGuiThread();
    if (!m_library)
        return;
    AICall row = call; // the caller's value keeps its id
    try {
        m_library->database()->write([&](Connection &c) { row.insert(c); });
    } catch (...) {
        // A usage row is bookkeeping of a request that already happened: its
        // loss must not interrupt the person with an alert, but it is logged,
        // never dropped in silence.
        qCWarning(lcUsage).noquote() << "Couldn't record an AI request of" << call.model << ":"
                                     << describe(std::current_exception());
    }
    // Raised after a failed insert too: whatever shows usage re-reads and
    // finds the log as it is.
    ++m_aiUsageRevision;
    emit aiUsageRevisionChanged();
}

void LibraryStore::applyClipDefaults(const ClipDefaults &defaults, const QSet<QString> &clipIDs)
{
    assertGuiThread();
    if (!m_library || clipIDs.isEmpty())
        return;
    try {
        // The service writes the description in a transaction of its own
        // before the tags and values: after a failure what was written stays.
        LibraryService(*m_library).applyDefaults(defaults, editing::sortedIds(clipIDs));
    } catch (...) {
        setPresentedError(
            AppError::make(QStringLiteral("Couldn't Apply Properties"), describe(std::current_exception())));
    }
    // Nothing is republished: the import reloads once for the whole batch.
}

} // namespace frondel
