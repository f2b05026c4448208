// Usage rows as the tagging job and the Ask planner make them: timing from
// the scheduler's clock, prices from the library's settings and the
// built-in list, the model kept as configured.
#include "AI/AIUsage.h"
#include "Library/LibrarySettings.h"
#include "Support/Scheduler.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using namespace std::chrono_literals;

// Puts a whole row into one line, so a mismatch shows every field at once. An absent value prints
// as "-", which keeps an unknown price apart from a cost of 0.
QString rowText(const AICall &c)
{
    // Twelve significant digits hide floating-point noise, so 0.00675 prints as written.
    auto number = [](const std::optional<double> &v) { return v ? QString::number(*v, 'g', 12) : QStringLiteral("-"); };
    return QStringLiteral("%1 %2 in=%3 out=%4 rates=%5/%6 cost=%7 ms=%8 error=%9")
        .arg(c.model)
        .arg(c.at.toUTC().toString(Qt::ISODate))
        .arg(c.inputTokens)
        .arg(c.outputTokens)
        .arg(number(c.inputRate), number(c.outputRate), number(c.costUSD))
        .arg(c.durationMs ? QString::number(*c.durationMs) : QStringLiteral("-"))
        .arg(c.error.value_or(QStringLiteral("-")));
}

// Installs a manual clock as the scheduler, so that times and durations are exact. It is
// uninstalled in TearDown, before the member it points to is destroyed.
class AIUsageTest : public ::testing::Test
{
protected:
    void SetUp() override { Scheduler::install(&clock); }
    void TearDown() override { Scheduler::install(nullptr); }

    // Starts 1.5 s before 2027, so a request of 1500 ms ends exactly at midnight.
    ManualScheduler clock{QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 500), QTimeZone::utc())};
};

// Rates are per million tokens: 2000 in at 1.5 and 500 out at 7.5 cost 0.003 + 0.00375 = 0.00675.
TEST_F(AIUsageTest, RowsArePricedAcrossTheBoundaryWithOverrides)
{
    // Prices may be strings or numbers. The first key also covers the longer model name ending in
    // "-2", at 0.5 and 3: 0.001 + 0.0015 = 0.0025.
    const LibrarySettings settings(QJsonDocument::fromJson(R"({"modelPricing": {
        "models/gemini-3.8-flash-preview": {"input": "0.5", "output": 3},
        "alibaba/qwen3.8-max": {"input": " 1", "output": 1}
    }})").object());
    const ModelPricing pricing = settings.modelPricing();

    const struct
    {
        const char *model;
        qint64 in, out;
        std::optional<QString> error;
        const char *expected;
    } rows[] = {
        {"gemini-3.7-flash", 2000, 500, {},
         "gemini-3.7-flash 2027-01-01T00:00:00Z in=2000 out=500 rates=1.5/7.5 cost=0.00675 ms=1500 error=-"},
        {"models/gemini-3.8-flash-preview-2", 2000, 500, {},
         "models/gemini-3.8-flash-preview-2 2027-01-01T00:00:00Z in=2000 out=500 rates=0.5/3 cost=0.0025 ms=1500 error=-"},
        // The override with a leading space was skipped: the built-in price stands.
        {"alibaba/qwen3.8-max", 1000, 1000, {},
         "alibaba/qwen3.8-max 2027-01-01T00:00:00Z in=1000 out=1000 rates=2/6 cost=0.008 ms=1500 error=-"},
        {"vendor/unknown", 10, 20, {},
         "vendor/unknown 2027-01-01T00:00:00Z in=10 out=20 rates=-/- cost=- ms=1500 error=-"},
        {"gemini-3.6-flash", 0, 0, QStringLiteral("Upload: Quillet could not be reached: the request timed out"),
         "gemini-3.6-flash 2027-01-01T00:00:00Z in=0 out=0 rates=1.5/7.5 cost=0 ms=1500 "
         "error=Upload: Quillet could not be reached: the request timed out"},
    };
    for (const auto &row : rows) {
        const AIUsage usage = AIUsage::start(AICall::Kind::Tag, QStringLiteral("CLIP"), "clip.mp4", row.model);
        // The request straddles the boundary. The expected rows carry the time of finish() and the
        // rates valid then, not those at the start.
        clock.advance(1500ms);
        const AICall call = usage.finish(row.in, row.out, row.error, pricing);
        EXPECT_EQ(rowText(call).toStdString(), row.expected) << row.model;
        EXPECT_EQ(call.kind, AICall::Kind::Tag);
        EXPECT_EQ(call.clipId, QStringLiteral("CLIP"));
        EXPECT_EQ(call.subject, "clip.mp4");
        EXPECT_FALSE(call.id);
        // Assigns into the same object, so the installed pointer stays valid and each row starts
        // from the same moment.
        clock = ManualScheduler(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 500), QTimeZone::utc()));
    }

    // Before the boundary the same request costs half.
    clock = ManualScheduler(QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc()));
    // A default ModelPricing has no overrides, which leaves the built-in prices.
    const AICall june = AIUsage::start(AICall::Kind::Search, std::nullopt, "drone shots", "gemini-3.7-flash")
                            .finish(2000, 500, std::nullopt, ModelPricing{});
    EXPECT_DOUBLE_EQ(*june.costUSD, 0.003375);
    // The clock didn't move between start and finish, so the duration is a real 0, not a missing
    // value.
    EXPECT_EQ(june.durationMs, 0);
    EXPECT_FALSE(june.clipId);
}

} // namespace
} // namespace frondel
