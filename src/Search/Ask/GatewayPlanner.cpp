/*
 * Turns a search sentence into a SearchPlan by asking a chat model for one JSON object. plan()
 * reads the library's settings, answers from the cache when the same sentence was already planned
 * for the same schema signature, and otherwise sends the sentence with a system prompt that
 * instructions() builds from the fixed texts below and the schema. When the reply comes, its usage
 * is recorded first, then its content is parsed, cached and handed to the caller. The cache lives
 * in the planner, has no expiry here and holds only plans that parsed.
 */
#include "Search/Ask/GatewayPlanner.h"

#include "AI/AIUsage.h"
#include "AI/ChatCompletion.h"
#include "Library/LibrarySettings.h"
#include "Models/AICall.h"
#include "Search/Ask/SearchPlannerError.h"

#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <cmath>

namespace frondel {

namespace {

// Counted in UTF-16 units and applied to tags only; a property's own description goes into the
// prompt whole.
constexpr int kTagDescriptionLength = 140;

// The answer's shape, as the model is shown it.
const char *const kShape[] = {
    "{",
    "  \"conditions\": [",
    "    {\"kind\": \"tags\", \"property\": \"<property name>\", \"tags\": [\"<tag name>\", ...], \"exclude\": false},",
    "    {\"kind\": \"yesno\", \"property\": \"<property name>\", \"value\": true},",
    "    {\"kind\": \"scale\", \"property\": \"<property name>\", \"atLeast\": 4, \"atMost\": 5},",
    "    {\"kind\": \"text\", \"property\": \"<text property name>\", \"words\": \"<words to find>\"},",
    "    {\"kind\": \"orientation\", \"value\": \"portrait\" | \"landscape\" | \"square\"},",
    "    {\"kind\": \"status\", \"value\": \"new\" | \"draft\" | \"ready\" | \"archive\", \"exclude\": false},",
    "    {\"kind\": \"ai\", \"value\": \"none\" | \"pending\" | \"in progress\" | \"failed\", \"exclude\": false},",
    "    {\"kind\": \"date\", \"value\": \"<the time as the sentence says it: last week, in August, yesterday, since "
    "June 3>\"},",
    "    {\"kind\": \"date\", \"from\": \"YYYY-MM-DD\", \"to\": \"YYYY-MM-DD\"}",
    "  ],",
    "  \"about\": \"<what the footage shows, as a clip description of at most eight words, covering only what no "
    "condition covers>\" or null,",
    "  \"sort\": {\"by\": \"newest\" | \"oldest\" | \"name\" | \"duration\" | \"size\" | \"resolution\" | \"rating\" | "
    "\"relevance\" | \"<name of a 1-5 property>\", \"descending\": true} or null,",
    "  \"layout\": \"grid\" | \"table\" or null",
    "}",
};

// Sent to the model word for word. The rules refer to the keys and values of kShape and to the tag
// lines that instructions() writes, so a change to either has to be carried over here.
const char *const kRules[] = {
    "Rules:",
    "- Use only the properties and tag names listed below, spelled exactly as listed (the number after a tag is how "
    "many clips carry it). Never invent a tag, and never pick a tag just because it is near what the sentence says "
    "\u2014 a tag condition must be what the sentence asks for; anything else about the footage goes in \"about\".",
    "- Add a condition only for what the sentence clearly asks for. Omit \"exclude\", \"atMost\", \"from\" or \"to\" "
    "when not asked.",
    "- Dates: a relative time (\"last week\", \"in August\", \"yesterday\", \"since June 3\", \"the last 10 days\") "
    "goes in \"value\" as the sentence says it \u2014 the app works out the days. Use \"from\"/\"to\" only for "
    "explicit dates. No date condition without a time in the sentence.",
    "- \"about\" is the footage itself \u2014 the movement, equipment, setting, mood, who is in it \u2014 in the "
    "words a clip description would use. Give it whenever the sentence describes anything about the footage, even "
    "when a tag covers some of it; leave out only what a condition already says word for word. null only when the "
    "sentence names nothing about the footage (dates, sorting, layout alone).",
    "- \"sort\" only when the sentence asks for an order. \"top rated\", \"best\", \"highest rated\" mean sort by "
    "rating, not a rating condition; \"rated 4 or more\" is a condition. \"layout\" only when it asks for a "
    "table/list or a grid.",
    "- \"status\" is where the user put the clip: new (just imported, untouched), draft (being worked on), ready "
    "(approved, signed off), archive (set aside). \"in progress\" means new or draft: send one condition per status, "
    "or exclude ready and archive. No status condition unless the sentence names one.",
    "- \"ai\" is what the AI tagger is doing to the clip: none, pending (queued), in progress (running), failed (the "
    "last request failed). Only when the sentence asks about AI tagging.",
};

// These do not come from the schema. They follow the library's own properties as further entries
// of the same list, which is why they share its "- name" form.
const char *const kBuiltIns[] = {
    "- orientation: portrait, landscape or square (a built-in fact of the clip)",
    "- date: when the clip was shot (a built-in fact of the clip)",
    "- status: new, draft, ready or archive (the user's, built in)",
    "- ai: none, pending, in progress or failed (the AI tagger's, built in)",
};

// Goes straight after the property's name, hence the leading space: "- Mood (tags)". A value
// outside the enum adds nothing.
QString typeText(FieldType type)
{
    switch (type) {
    case FieldType::MultiSelect:
        return QStringLiteral(" (tags)");
    case FieldType::SingleSelect:
        return QStringLiteral(" (tags, one per clip)");
    case FieldType::Boolean:
        return QStringLiteral(" (yes/no)");
    case FieldType::Text:
        return QStringLiteral(" (free text)");
    case FieldType::Scale:
        return QStringLiteral(" (1 to 5)");
    }
    return {};
}

// "usage.<key>" when it is an integer, else 0.
qint64 tokenCount(const QJsonObject &usage, const char *key)
{
    const QJsonValue v = usage.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // Refuses fractions and sizes where the cast to qint64 would be inexact or undefined; 9.0e15
    // lies just under 2^53, up to which a double holds every whole number.
    if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > 9.0e15)
        return 0;
    return qint64(d);
}

// "usage.cost": a number, or text that reads in full as a decimal number.
std::optional<double> reportedCost(const QJsonObject &usage)
{
    const QJsonValue v = usage.value(QLatin1String("cost"));
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

} // namespace

// Either function may be empty: without `settings` each plan() call fails as if no library were
// open, and without `record` no usage is reported. m_context belongs to the planner and dies with
// it; plan() gives it to the request as context because the reply's callback uses `this`.
GatewayPlanner::GatewayPlanner(std::function<std::optional<LibrarySettings>()> settings,
                               std::function<void(const AICall &)> record)
    : m_settings(std::move(settings)), m_record(std::move(record)), m_context(std::make_unique<QObject>())
{
}

GatewayPlanner::~GatewayPlanner() = default;

// Case is ignored, so "Last Week" and "last week" share one plan. The control character marks
// where the sentence ends, which keeps a sentence and signature from running together into the key
// of another pair.
QString GatewayPlanner::cacheKey(const QString &sentence, const SearchSchema &schema)
{
    return sentence.toLower() + QChar(0x0001) + schema.signature();
}

// Builds the system prompt in a fixed order: purpose and today's date, reply shape, rules, the
// library's properties with their tags, then the built-in ones. The sentence itself is not in it;
// plan() sends that as the user message.
QString GatewayPlanner::instructions(const SearchSchema &schema)
{
    // The local day, as the user's "yesterday" follows their own calendar and not UTC.
    const QDate today = schema.today.toLocalTime().date();
    QStringList lines;
    lines.append(QStringLiteral("You turn one sentence into a search of a personal video library. ") + schema.about);
    lines.append(QStringLiteral("Today is ") + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" (")
                 + QLocale().dayName(today.dayOfWeek(), QLocale::LongFormat)
                 + QStringLiteral("). Weeks start on Monday."));
    lines.append(QStringLiteral("Reply with exactly one JSON object and nothing else, shaped like this:"));
    for (const char *line : kShape)
        lines.append(QString::fromUtf8(line));
    for (const char *line : kRules)
        lines.append(QString::fromUtf8(line));
    lines.append(QString());
    lines.append(QStringLiteral("Properties of this library:"));
    for (const SearchSchema::Property &property : schema.properties) {
        const QString description = property.description.trimmed();
        const QString desc = description.isEmpty() ? QString() : QStringLiteral(": ") + description;
        lines.append(QStringLiteral("- ") + property.name + typeText(property.type) + desc);
        // Only the select types have tags to list; for other types the property's line is all the
        // model gets.
        if (property.type != FieldType::MultiSelect && property.type != FieldType::SingleSelect)
            continue;
        for (const SearchSchema::Option &option : property.options) {
            QString line = QStringLiteral("    \u2022 ") + option.name;
            // An unknown count is left out instead of shown as 0, which would tell the model that
            // no clip carries the tag. A full line reads "    • Intense (12) — fast and loud".
            if (option.count)
                line += QStringLiteral(" (") + QString::number(*option.count) + QLatin1Char(')');
            const QString tagDescription = option.description.trimmed();
            if (!tagDescription.isEmpty())
                line += QStringLiteral(" \u2014 ") + tagDescription.left(kTagDescriptionLength);
            lines.append(line);
        }
    }
    for (const char *line : kBuiltIns)
        lines.append(QString::fromUtf8(line));
    return lines.join(QLatin1Char('\n'));
}

// Gives `done` either a plan or an error: noLibrary without settings, the request's own error when
// it fails, or badResponse when the reply holds no usable plan. A cached answer sends no request
// and records no usage.
QuilletCall GatewayPlanner::plan(const QString &sentence, const SearchSchema &schema, QObject *context,
                                 std::function<void(Result<SearchPlan>)> done)
{
    const std::optional<LibrarySettings> settings = m_settings ? m_settings() : std::nullopt;
    if (!settings)
        return failSoon<SearchPlan>(context, std::move(done), std::make_exception_ptr(SearchPlannerError::noLibrary()));

    const QString key = cacheKey(sentence, schema);
    if (const auto cached = m_cache.constFind(key); cached != m_cache.cend())
        return deliverSoon<SearchPlan>(context, std::move(done), Result<SearchPlan>(*cached));

    ChatCompletion::Request request;
    request.feature = QString::fromLatin1(kFeature);
    request.model = settings->aiGatewayModel();
    request.system = instructions(schema);
    request.user = sentence;
    request.maxTokens = kMaxTokens;
    // Zero asks the model for its likeliest answer, as the same sentence should give the same
    // plan.
    request.temperature = 0;
    request.timeout = kTimeout;

    // Taken before sending and captured by value, so the call is priced by the settings it was
    // made under even if they change while it runs.
    const ModelPricing pricing = settings->modelPricing();
    const AIUsage usage = AIUsage::start(AICall::Kind::Search, std::nullopt, sentence, request.model);
    // Turns null when the caller's object is destroyed. The request hangs on m_context instead, so
    // a reply that arrives after that is still recorded and cached, and only `done` is skipped. A
    // null `context` therefore never hears back from a request.
    QPointer<QObject> caller(context);
    return ChatCompletion::send(
        request, m_context.get(),
        [this, key, usage, pricing, caller, done = std::move(done)](Result<ChatCompletion::Answer> result) {
            const auto deliver = [&](Result<SearchPlan> outcome) {
                if (caller)
                    done(std::move(outcome));
            };
            // A failed request is recorded too, with zero tokens and the error's text; the caller
            // gets the error itself unchanged.
            if (!result.hasValue()) {
                const QString error = describe(result.error());
                if (m_record)
                    m_record(usage.finish(0, 0, error, pricing));
                deliver(Result<SearchPlan>(result.error()));
                return;
            }
            const ChatCompletion::Answer answer = std::move(result).get();
            // A reply without a usage object gives an empty one here, and the token counts become
            // 0.
            const QJsonObject tokens = answer.object.value(QLatin1String("usage")).toObject();
            AICall row = usage.finish(tokenCount(tokens, "prompt_tokens"), tokenCount(tokens, "completion_tokens"),
                                      std::nullopt, pricing);
            // A cost stated in the reply replaces the one in the finished row.
            if (const std::optional<double> cost = reportedCost(tokens))
                row.costUSD = cost;
            // Recorded before the content is looked at, so a reply that turns out to be unusable
            // still counts as a call made.
            if (m_record)
                m_record(row);

            if (!answer.content) {
                deliver(Result<SearchPlan>(
                    std::make_exception_ptr(SearchPlannerError::badResponse(QStringLiteral("no message in the reply")))));
                return;
            }
            try {
                // parse() comes before the insert, so an answer that throws is not cached and the
                // same sentence is sent again next time. The cache takes its copy before the plan
                // is moved to the caller.
                SearchPlan plan = SearchPlan::parse(*answer.content);
                m_cache.insert(key, plan);
                deliver(Result<SearchPlan>(std::move(plan)));
            } catch (...) {
                // Wraps whatever was thrown as a badResponse whose reason is the description of
                // the original error.
                deliver(Result<SearchPlan>(
                    std::make_exception_ptr(SearchPlannerError::badResponse(describe(std::current_exception())))));
            }
        });
}

} // namespace frondel
