/*
 * Builds one usage row in two steps: start() notes the request's identity and the time, and
 * finish() joins them with the outcome into a priced row.
 */
#include "AI/AIUsage.h"

#include "Support/Scheduler.h"

#include <algorithm>

namespace frondel {

AIUsage AIUsage::start(AICall::Kind kind, std::optional<QString> clipId, QString subject, QString model)
{
    AIUsage usage;
    usage.m_kind = kind;
    usage.m_clipId = std::move(clipId);
    usage.m_subject = std::move(subject);
    usage.m_model = std::move(model);
    usage.m_startedAt = Scheduler::shared().now();
    return usage;
}

AICall AIUsage::finish(qint64 inputTokens, qint64 outputTokens, const std::optional<QString> &error,
                       const ModelPricing &pricing) const
{
    AICall call;
    call.at = Scheduler::shared().now();
    call.kind = m_kind;
    call.clipId = m_clipId;
    call.subject = m_subject;
    call.model = m_model;
    call.inputTokens = std::max<qint64>(0, inputTokens);
    call.outputTokens = std::max<qint64>(0, outputTokens);
    // Clamped because a clock set back during the request gives a negative span: 800 ms backwards
    // yields 0, not -800.
    call.durationMs = std::max<qint64>(0, m_startedAt.msecsTo(call.at));
    call.error = error;
    // Priced last, when the model and token counts are already in the row.
    pricing.price(call);
    return call;
}

} // namespace frondel
