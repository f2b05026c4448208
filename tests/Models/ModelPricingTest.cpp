// The built-in price list and the choice of its row at a date.
#include "Models/ModelPricing.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace frondel {
namespace {

// An offset in the text is converted, not dropped: 00:30 at +01:00 on 1 January becomes 23:30 UTC
// on 31 December.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC(); }

TEST(ModelPricing, BuiltInListHasItsRowsInOrder)
{
    const QList<ModelPricing::Listed> &list = ModelPricing::builtIn();
    // A fatal check, so the reads by position further down can't run past a shorter list.
    ASSERT_EQ(list.size(), 15);
    const QDateTime rise(QDate(2027, 1, 1), QTime(0, 0), QTimeZone::utc());
    // Names are gathered in list order, so the comparison below fixes which rows carry a start
    // date, how many there are and their order.
    QStringList dated;
    for (const auto &row : list)
        if (row.from) {
            EXPECT_EQ(*row.from, rise);
            EXPECT_EQ(row.rate, (ModelPricing::Rate{1.5, 7.5}));
            dated << row.model;
        }
    EXPECT_EQ(dated, (QStringList{"gemini-3.6-flash", "gemini-3.7-flash", "gemini-3.8-flash"}));
    EXPECT_EQ(list.first(), (ModelPricing::Listed{"gemini-3.6-flash", {0.75, 3.75}, std::nullopt}));
    EXPECT_EQ(list.at(6), (ModelPricing::Listed{"gemini-3.5-flash", {1.5, 9.0}, std::nullopt}));
    EXPECT_EQ(list.last(), (ModelPricing::Listed{"deepseek/deepseek-v4-flash", {0.13, 0.26}, std::nullopt}));
}

TEST(ModelPricing, BuiltInRateAtADate)
{
    // A dated rate applies from its first instant on: one second before midnight UTC the old rate
    // still holds. Models without a dated row cost the same in 2020 and 2031. Names must match
    // exactly, including case.
    const struct
    {
        const char *model;
        const char *at;
        std::optional<ModelPricing::Rate> rate;
    } rows[] = {
        {"gemini-3.6-flash", "2026-12-31T23:59:59Z", ModelPricing::Rate{0.75, 3.75}},
        {"gemini-3.6-flash", "2027-01-01T00:00:00Z", ModelPricing::Rate{1.5, 7.5}},
        // Midnight in Berlin is still 2026 in UTC.
        {"gemini-3.8-flash", "2027-01-01T00:30:00+01:00", ModelPricing::Rate{0.75, 3.75}},
        {"gemini-3.7-flash", "2030-06-01T00:00:00Z", ModelPricing::Rate{1.5, 7.5}},
        {"gemini-2.5-flash-lite", "2031-01-01T00:00:00Z", ModelPricing::Rate{0.1, 0.4}},
        {"alibaba/qwen3.8-max", "2020-01-01T00:00:00Z", ModelPricing::Rate{2.0, 6.0}},
        {"Gemini-2.5-Flash", "2026-01-01T00:00:00Z", std::nullopt},
        {"gemini-3.6-flash-preview", "2026-01-01T00:00:00Z", std::nullopt}, // only reduced names match
        {"other/model", "2026-01-01T00:00:00Z", std::nullopt},
    };
    for (const auto &row : rows) {
        const auto rate = ModelPricing::builtInRate(QString::fromLatin1(row.model), utc(row.at));
        EXPECT_EQ(rate.has_value(), row.rate.has_value()) << row.model << " " << row.at;
        // Presence was compared just above; this guard keeps an empty optional from being
        // dereferenced.
        if (rate && row.rate) {
            EXPECT_EQ(*rate, *row.rate) << row.model << " " << row.at;
        }
    }
}

TEST(ModelPricing, OverridesWinUnderTheReducedNameAndCostIsUnrounded)
{
    ModelPricing pricing;
    // An override carries no date, so it applies both before and after the built-in rise.
    pricing.overrides.insert("gemini-3.7-flash", {1, 2});
    const QDateTime before = utc("2026-06-01T00:00:00Z");
    const QDateTime after = utc("2027-02-01T00:00:00Z");
    // The spaces, the models/ prefix and everything from -preview on are removed before the
    // lookup, leaving gemini-3.7-flash.
    EXPECT_EQ(pricing.rate(" models/gemini-3.7-flash-preview-09-2026 ", before), (ModelPricing::Rate{1, 2}));
    EXPECT_EQ(pricing.rate("gemini-3.7-flash", after), (ModelPricing::Rate{1, 2}));
    EXPECT_EQ(pricing.rate("models/gemini-3.6-flash-latest", after), (ModelPricing::Rate{1.5, 7.5}));
    // A vendor prefix is kept, so this name matches neither the override nor a built-in row.
    EXPECT_FALSE(pricing.rate("vendor/gemini-3.7-flash", after));

    // Rates are per million tokens: 2000 × 0.75 + 500 × 3.75 = 3375, divided by a million.
    EXPECT_DOUBLE_EQ(ModelPricing::cost({0.75, 3.75}, 2000, 500), 0.003375);
    EXPECT_DOUBLE_EQ(ModelPricing::cost({1.5, 7.5}, 2000, 500), 0.00675);
    // Amounts far below a cent are kept, so many small costs can be added up without loss from
    // rounding.
    EXPECT_EQ(ModelPricing::cost({0.03, 0.13}, 1, 1), (0.03 + 0.13) / 1e6);
    EXPECT_EQ(ModelPricing::cost({2, 6}, 0, 0), 0.0);
}

} // namespace
} // namespace frondel
