#pragma once
// SearchPlanner: turns one Ask sentence and the library's SearchSchema into
// a SearchPlan. The seam between the browser's Ask flow and the language
// model: the application uses GatewayPlanner; tests hand the store a fake
// through LibraryStore::Options.
//
// Contract: plan() delivers exactly one Result on the GUI thread, never
// inside the call that started it, and nothing once `context` is gone.
// Failures are SearchPlannerError or the transport's QuilletError. abort()
// on the returned handle ends a running request (the result is then the
// client's cancellation error, which callers that cancelled ignore).
//
// GUI thread only.
#include "AI/QuilletCall.h"
#include "Search/Ask/SearchPlan.h"
#include "Search/Ask/SearchSchema.h"
#include "Support/Result.h"

#include <QString>
#include <functional>

class QObject;

namespace frondel {

class SearchPlanner
{
public:
    virtual ~SearchPlanner() = default;

    // `sentence` as the user typed it, trimmed by the caller and never empty.
    virtual QuilletCall plan(const QString &sentence, const SearchSchema &schema, QObject *context,
                             std::function<void(Result<SearchPlan>)> done) = 0;
};

} // namespace frondel
