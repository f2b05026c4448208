#pragma once
// GatewayPlanner: the Ask planner that asks a language model behind the
// Quillet chat-completions gateway (ChatCompletion) for a JSON search plan.
//
// Each plan() reads the library settings anew (the model name and prices),
// answers from its cache when the same sentence (any case) was planned
// against a schema with the same signature, else sends one request
// (feature "ask", 45 s, temperature 0, at most 600 tokens) and records one
// usage row for it: on an answer before the answer is read (so an
// unreadable answer still has its row, without an error), on a failure
// with the error's text and the elapsed time. Only readable plans are
// cached; the cache is never cleared and lives as long as the planner.
//
// The request runs under the planner's own context, so its row is recorded
// even when the asking window went away; the result then goes nowhere.
//
// Owned by the store (LibraryStore::searchPlanner()); GUI thread only.
#include "Search/Ask/SearchPlanner.h"

#include <QHash>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace frondel {

struct AICall;
class LibrarySettings;

class GatewayPlanner final : public SearchPlanner
{
public:
    static constexpr const char *kFeature = "ask";
    static constexpr std::chrono::milliseconds kTimeout{45000};
    static constexpr int kMaxTokens = 600;

    // `settings` gives the open library's settings, or none without one;
    // `record` stores a usage row. Both are called on the GUI thread only.
    GatewayPlanner(std::function<std::optional<LibrarySettings>()> settings,
                   std::function<void(const AICall &)> record);
    ~GatewayPlanner() override;

    QuilletCall plan(const QString &sentence, const SearchSchema &schema, QObject *context,
                     std::function<void(Result<SearchPlan>)> done) override;

    // The system prompt for `schema`: the library description, today as
    // yyyy-MM-dd with its weekday in the default QLocale, the answer's
    // shape, the rules and one line per property (and tag).
    static QString instructions(const SearchSchema &schema);

    // The cache key: the sentence lower-cased, U+0001, the signature.
    static QString cacheKey(const QString &sentence, const SearchSchema &schema);

private:
    std::function<std::optional<LibrarySettings>()> m_settings;
    std::function<void(const AICall &)> m_record;
    QHash<QString, SearchPlan> m_cache;
    std::unique_ptr<QObject> m_context; // the context of every request: its callbacks die with the planner
};

} // namespace frondel
