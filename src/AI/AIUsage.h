#pragma once
// AIUsage: the usage row of one AI request, begun when the request's work
// starts and finished when its outcome is known, on success and on failure.
// The tagging job and the Ask planner both make their rows here, so the
// timing, the price lookup and the cost are worked out one way; the row
// then goes to LibraryStore::recordAICall().
//
// Times come from Scheduler::shared(), so a test's manual clock decides
// `at` and `durationMs`.
#include "Models/AICall.h"
#include "Models/ModelPricing.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace frondel {

class AIUsage
{
public:
    // Starts the clock now. `model` is the model name as configured; the row
    // keeps it unreduced.
    static AIUsage start(AICall::Kind kind, std::optional<QString> clipId, QString subject, QString model);

    // The row as of now: `at` now, `durationMs` the whole milliseconds since
    // start(), the token counts (0 when no answer came), `error` for a
    // failure (its description; never the credential, which no error of the
    // AI client holds), and rates and cost from `pricing`: none of the three
    // when no rate is known, so a failed request at a known rate costs 0.
    AICall finish(qint64 inputTokens, qint64 outputTokens, const std::optional<QString> &error,
                  const ModelPricing &pricing) const;

    const QDateTime &startedAt() const { return m_startedAt; }

private:
    AICall::Kind m_kind = AICall::Kind::Tag;
    std::optional<QString> m_clipId;
    QString m_subject;
    QString m_model;
    QDateTime m_startedAt;
};

} // namespace frondel
