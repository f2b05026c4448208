/*
 * Finds the price of a model at a moment and turns token counts into dollars. price() fills a call
 * row by asking rate(), which reduces the configured name, looks in the library's overrides and
 * only then searches the built-in list; cost() does the arithmetic. The built-in list is built on
 * first use and not changed afterwards, so builtInRate() can hold pointers into it.
 */
#include "Models/ModelPricing.h"

#include "Models/AICall.h"

#include <QTimeZone>

namespace frondel {

QString ModelPricing::reducedName(const QString &model)
{
    QString name = model.trimmed();
    const QLatin1String prefix("models/");
    // Trimming comes first, as a leading blank would hide the prefix.
    if (name.startsWith(prefix))
        name.remove(0, prefix.size());
    for (const QLatin1String suffix : {QLatin1String("-preview"), QLatin1String("-latest")}) {
        // Both cuts drop the tail too: "x-latest-preview-09" becomes "x-latest", then "x".
        const qsizetype at = name.indexOf(suffix);
        if (at >= 0)
            name.truncate(at);
    }
    return name;
}

const QList<ModelPricing::Listed> &ModelPricing::builtIn()
{
    static const QList<Listed> list = [] {
        // The three newest flash models share one price, which rises at the
        // start of 2027 (UTC).
        const QDateTime rise(QDate(2027, 1, 1), QTime(0, 0, 0), QTimeZone::utc());
        QList<Listed> rows;
        for (const char *model : {"gemini-3.6-flash", "gemini-3.7-flash", "gemini-3.8-flash"}) {
            // The undated row serves until the dated one starts: 23:59:59 UTC on 31 December 2026
            // finds 0.75 and 3.75, midnight finds 1.5 and 7.5.
            rows.append({QString::fromLatin1(model), {0.75, 3.75}, std::nullopt});
            rows.append({QString::fromLatin1(model), {1.5, 7.5}, rise});
        }
        const std::pair<const char *, Rate> undated[] = {
            {"gemini-3.5-flash", {1.5, 9.0}},
            {"gemini-3.5-flash-lite", {0.3, 2.5}},
            {"gemini-3.1-flash-lite", {0.25, 1.5}},
            {"gemini-2.5-flash", {0.3, 2.5}},
            {"gemini-2.5-flash-lite", {0.1, 0.4}},
            {"alibaba/qwen3.8-max", {2.0, 6.0}},
            {"alibaba/qwen3.7-flash", {0.03, 0.13}},
            {"deepseek/deepseek-v4-pro", {0.66, 1.98}},
            {"deepseek/deepseek-v4-flash", {0.13, 0.26}},
        };
        for (const auto &[model, rate] : undated)
            rows.append({QString::fromLatin1(model), rate, std::nullopt});
        return rows;
    }();
    return list;
}

std::optional<ModelPricing::Rate> ModelPricing::builtInRate(const QString &reducedName, const QDateTime &at)
{
    const Listed *best = nullptr;
    for (const Listed &row : builtIn()) {
        if (row.model != reducedName || (row.from && *row.from > at))
            continue;
        // Strictly later only: on equal dates the first listed stays.
        if (!best || (row.from && (!best->from || *row.from > *best->from)))
            best = &row;
    }
    if (!best)
        return std::nullopt;
    return best->rate;
}

std::optional<ModelPricing::Rate> ModelPricing::rate(const QString &model, const QDateTime &at) const
{
    const QString name = reducedName(model);
    // An override wins at every date, even with rates of 0; `at` matters only to the built-in
    // list.
    const auto found = overrides.constFind(name);
    if (found != overrides.constEnd())
        return *found;
    return builtInRate(name, at);
}

double ModelPricing::cost(const Rate &rate, qint64 inputTokens, qint64 outputTokens)
{
    // 2,000,000 tokens in and 100,000 out at 0.3 and 2.5 give (600,000 + 250,000) ÷ 10⁶ = 0.85
    // dollars.
    return (double(inputTokens) * rate.input + double(outputTokens) * rate.output) / 1'000'000.0;
}

void ModelPricing::price(AICall &call) const
{
    const std::optional<Rate> found = rate(call.model, call.at);
    if (!found) {
        // Clears what an earlier pricing left, so no old cost stays beside a model without a rate.
        call.inputRate.reset();
        call.outputRate.reset();
        call.costUSD.reset();
        return;
    }
    call.inputRate = found->input;
    call.outputRate = found->output;
    call.costUSD = cost(*found, call.inputTokens, call.outputTokens);
}

} // namespace frondel
