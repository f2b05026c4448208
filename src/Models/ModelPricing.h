#pragma once
// Prices of AI models in US dollars per million tokens. `overrides` are the
// library's own prices, read from the "modelPricing" library setting and
// keyed by reduced model name; they win over any built-in price.
//
// Model names are reduced before every price lookup and for every key of the
// setting, so "models/gemini-3.6-flash-preview-09-2026" and
// "gemini-3.6-flash" name the same price. Matching after reduction is exact
// and case-sensitive.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct AICall;

struct ModelPricing
{
    struct Rate
    {
        double input = 0;  // dollars per million input tokens
        double output = 0; // dollars per million output tokens
        friend bool operator==(const Rate &, const Rate &) = default;
    };

    // One row of the built-in price list: `rate` applies to `model` (a
    // reduced name) from `from` on; no `from` means at every date.
    struct Listed
    {
        QString model;
        Rate rate;
        std::optional<QDateTime> from;
        friend bool operator==(const Listed &, const Listed &) = default;
    };

    QHash<QString, Rate> overrides;

    // The built-in price list, in its fixed order.
    static const QList<Listed> &builtIn();
    // The built-in rate of `reducedName` at `at`: among the rows of that
    // exact name that apply at `at`, the one with the latest `from`; on
    // equal `from` the first listed. nullopt when none applies.
    static std::optional<Rate> builtInRate(const QString &reducedName, const QDateTime &at);

    // The price of a request to `model` (as configured) made at `at`: the
    // override under the reduced name, else the built-in rate then.
    std::optional<Rate> rate(const QString &model, const QDateTime &at) const;

    // Dollars for the tokens at `rate`: (in × input + out × output) ÷ 10⁶,
    // unrounded.
    static double cost(const Rate &rate, qint64 inputTokens, qint64 outputTokens);

    // Fills the row's rates and cost from its `model`, `at` and token counts;
    // with no rate all three are left empty. `model` itself is not changed.
    void price(AICall &call) const;

    friend bool operator==(const ModelPricing &, const ModelPricing &) = default;

    // Trims white space and line breaks, drops one leading "models/", keeps
    // what comes before the first "-preview", then before the first
    // "-latest".
    static QString reducedName(const QString &model);
};

} // namespace frondel
