#pragma once
// Prices of AI models in US dollars per million tokens. `overrides` are the
// library's own prices, read from the "modelPricing" library setting and
// keyed by reduced model name; they win over any built-in price.
//
// Model names are reduced before every price lookup and for every key of the
// setting, so "models/gemini-3.6-flash-preview-09-2026" and
// "gemini-3.6-flash" name the same price. Matching after reduction is exact
// and case-sensitive.
#include <QHash>
#include <QString>

namespace frondel {

struct ModelPricing
{
    struct Rate
    {
        double input = 0;  // dollars per million input tokens
        double output = 0; // dollars per million output tokens
        friend bool operator==(const Rate &, const Rate &) = default;
    };

    QHash<QString, Rate> overrides;

    friend bool operator==(const ModelPricing &, const ModelPricing &) = default;

    // Trims white space and line breaks, drops one leading "models/", keeps
    // what comes before the first "-preview", then before the first
    // "-latest".
    static QString reducedName(const QString &model);
};

} // namespace frondel
