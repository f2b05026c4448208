/*
 * Turns a language model's loosely worded JSON answer into filters, a sort and a layout that match
 * what the library really has. Work happens in two stages: parse() reads the reply into plain
 * strings and optionals and checks JSON types alone, then outcome() gives those strings their
 * meaning against the given properties, tags, locale and day. Errors travel as DecodingError in
 * the first stage; in the second, a matcher that finds nothing returns no value and that piece is
 * left out. No state is shared between calls except one constant lookup table.
 */
#include "Search/Ask/SearchPlan.h"

#include "Models/DecodingError.h"
#include "Search/Ask/DateRangeParser.h"
#include "Search/Ask/SearchSchema.h"
#include "Search/FuzzyIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace frondel {

namespace {

// Used by word() to tell line breaks from other white space, since QChar::isSpace() is true for
// both.
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
           || c == QChar(0x2029);
}

// Lower-cased and trimmed of white space but not of line breaks.
QString word(const QString &text)
{
    // A line break stops the trimming, so "  Yes " becomes "yes" and matches a word table, while
    // "yes" followed by a newline keeps the newline and matches none. White space on the inner
    // side of such a break stays too.
    const QString lower = text.toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    while (begin < end && lower.at(begin).isSpace() && !isLineBreak(lower.at(begin)))
        ++begin;
    while (end > begin && lower.at(end - 1).isSpace() && !isLineBreak(lower.at(end - 1)))
        --end;
    return lower.mid(begin, end - begin);
}

// Only builds the error; the caller has to throw it. The kind is always TypeMismatch, and parse()
// catches it while it reads conditions.
DecodingError mismatch(const QString &what)
{
    return DecodingError(DecodingError::Kind::TypeMismatch,
                         QStringLiteral("The member \"%1\" has the wrong type.").arg(what));
}

// Null or missing counts as absent.
bool absent(const QJsonObject &object, const char *key)
{
    // QJsonObject::value() gives Undefined for a missing key, so this one lookup covers both cases
    // and a model may write null for members it does not use.
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isUndefined() || v.isNull();
}

// Three results are possible: no value when the member is absent, the string (which may be empty)
// when it is one, and a throw for any other JSON type.
std::optional<QString> optionalString(const QJsonObject &object, const char *key)
{
    if (absent(object, key))
        return std::nullopt;
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isString())
        throw mismatch(QLatin1String(key));
    return v.toString();
}

// Strict on purpose of the type: the text "true" or the number 1 throws here, and no word table is
// tried.
std::optional<bool> optionalBool(const QJsonObject &object, const char *key)
{
    if (absent(object, key))
        return std::nullopt;
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isBool())
        throw mismatch(QLatin1String(key));
    return v.toBool();
}

// Whole numbers written with a fraction pass, so 4 and 4.0 both give 4. The text "4" throws.
std::optional<qint64> optionalInteger(const QJsonObject &object, const char *key)
{
    if (absent(object, key))
        return std::nullopt;
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isDouble())
        throw mismatch(QLatin1String(key));
    const double d = v.toDouble();
    // A whole number inside the 64-bit range; 4.5 is no integer.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2e18 || d > 9.2e18)
        throw mismatch(QLatin1String(key));
    // The bounds checked above lie just inside the qint64 range of about ±9.22e18. Without them
    // this conversion would be undefined for a huge number such as 1e30.
    return qint64(d);
}

// Only "kind" is required, and its spelling is not checked here: an unknown kind reads fine and is
// skipped later by outcome(). Any throw leaves through parse(), which then empties the whole
// condition list, so a stricter check added here costs the good conditions as well.
SearchPlan::Condition readCondition(const QJsonValue &json)
{
    if (!json.isObject())
        throw mismatch(QStringLiteral("conditions"));
    const QJsonObject o = json.toObject();
    const QJsonValue kind = o.value(QLatin1String("kind"));
    if (!kind.isString())
        throw DecodingError(DecodingError::Kind::KeyNotFound, QStringLiteral("A condition has no \"kind\"."));
    SearchPlan::Condition c;
    c.kind = kind.toString();
    c.property = optionalString(o, "property");
    if (!absent(o, "tags")) {
        const QJsonValue tags = o.value(QLatin1String("tags"));
        if (!tags.isArray())
            throw mismatch(QStringLiteral("tags"));
        // Names are gathered in a local list first, so c.tags is set just when each entry was a
        // string. An empty array gives a present but empty list, which outcome() treats like an
        // absent one.
        QStringList names;
        for (const QJsonValue &t : tags.toArray()) {
            if (!t.isString())
                throw mismatch(QStringLiteral("tags"));
            names.append(t.toString());
        }
        c.tags = names;
    }
    c.exclude = optionalBool(o, "exclude");
    if (!absent(o, "value")) {
        // Keeps the JSON type in the variant, because the yes/no handler tells true, 1 and "yes"
        // apart before it reads them. An object or array has no place in the variant and throws.
        const QJsonValue v = o.value(QLatin1String("value"));
        if (v.isBool())
            c.value = SearchPlan::JSONValue{v.toBool()};
        else if (v.isDouble())
            c.value = SearchPlan::JSONValue{v.toDouble()};
        else if (v.isString())
            c.value = SearchPlan::JSONValue{v.toString()};
        else
            throw mismatch(QStringLiteral("value"));
    }
    c.atLeast = optionalInteger(o, "atLeast");
    c.atMost = optionalInteger(o, "atMost");
    c.words = optionalString(o, "words");
    c.from = optionalString(o, "from");
    c.to = optionalString(o, "to");
    return c;
}

// --- Fuzzy tag ranking ---

double similarity(const QString &a, const QString &b)
{
    // Scores two tokens from 0 to 1. The prefix rule lifts short endings: "dog" and "dogs" get
    // 0.92, where edit distance alone would give 1 - 1/4 = 0.75.
    if (a == b)
        return 1.0;
    // This 0.92 equals the floor of the first pass in tag(), which is compared with >=. Lowering
    // it, or raising that floor, would push plural forms out of the strict pass.
    if ((a.startsWith(b) && a.size() - b.size() <= 2) || (b.startsWith(a) && b.size() - a.size() <= 2))
        return 0.92;
    const qsizetype longer = std::max(a.size(), b.size());
    // A length difference above 2 scores 0 without computing the edit distance. The test on longer
    // keeps the division below from dividing by zero.
    if (longer < 1 || std::abs(a.size() - b.size()) > 2)
        return 0;
    return 1.0 - double(FuzzyIndex::editDistance(a, b)) / double(longer);
}

// Scores each candidate by the mean of its best token matches and returns the top one, or none.
// The query tokens must not be empty, because the mean divides by their number; tag() checks that
// before calling.
std::optional<FieldOption> best(const QString &q, const QStringList &queryTokens, const QList<FieldOption> &candidates,
                                std::optional<qint64> preferred, double floor)
{
    struct Scored
    {
        double score;
        qsizetype index;
    };
    QList<Scored> kept;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString n = candidates[i].name.toLower();
        double score = 0;
        if (n == q) {
            score = 1.0;
        } else {
            const QStringList nameTokens = FuzzyIndex::tokens(n);
            if (!nameTokens.isEmpty()) {
                double sum = 0;
                for (const QString &a : queryTokens) {
                    double top = 0;
                    for (const QString &b : nameTokens) {
                        // A pair below the floor counts as 0 instead of adding a part score. With
                        // floor 0.92, "sunset" against "sunsat" (1 - 1/6 = 0.83) adds nothing;
                        // with floor 0.8 it adds 0.83.
                        const double s = similarity(a, b);
                        if (s >= floor)
                            top = std::max(top, s);
                    }
                    sum += top;
                }
                const double mean = sum / double(queryTokens.size());
                // Names with more tokens than the query are marked down. One query token that
                // matches exactly scores 1 - 0.35 * 1/2 = 0.825 against a two-token name and is
                // kept, but 1 - 0.35 * 2/3 = 0.77 against a three-token name and is dropped. A
                // query longer than the name needs no such cut, since its unmatched tokens already
                // pull the mean down.
                const qsizetype extra = std::max<qsizetype>(0, nameTokens.size() - queryTokens.size());
                score = mean * (1.0 - 0.35 * double(extra) / double(nameTokens.size()));
            }
        }
        // This bar is for the whole name and is the same in both passes of tag(); the floor
        // argument only decides which token pairs may count.
        if (score >= 0.8)
            kept.append({score, i});
    }
    // The sort must be stable, so that candidates with equal scores keep the given order. The
    // preferred field decides exact ties alone and never beats a higher score. Calls from
    // outcome() pass tags of a single field, so there the given order settles ties.
    std::stable_sort(kept.begin(), kept.end(), [&](const Scored &x, const Scored &y) {
        if (x.score != y.score)
            return x.score > y.score;
        const bool xp = preferred && candidates[x.index].fieldId == *preferred;
        const bool yp = preferred && candidates[y.index].fieldId == *preferred;
        return xp && !yp;
    });
    if (kept.isEmpty())
        return std::nullopt;
    return candidates[kept.first().index];
}

// Two full passes, so a property whose name matches apart from case wins over an earlier one that
// matches by key alone. Among several matches in one pass the first in the list is returned, as a
// copy.
std::optional<Field> fieldNamed(const std::optional<QString> &name, const QList<Field> &fields)
{
    if (!name)
        return std::nullopt;
    for (const Field &field : fields) {
        if (field.name.compare(*name, Qt::CaseInsensitive) == 0)
            return field;
    }
    // Both sides go through the same SearchSchema::key(), so a change to that function changes
    // which properties a model's answer can reach.
    const QString key = SearchSchema::key(*name);
    for (const Field &field : fields) {
        if (SearchSchema::key(field.name) == key)
            return field;
    }
    return std::nullopt;
}

// Unlike word(), this removes line breaks as well, so a tag name with a trailing newline can still
// match.
QString trimmedAll(const QString &text) { return text.trimmed(); }

// The running date range of one outcome() call.
struct DateSpan
{
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
};

// Adds one date condition to the span. Given "from" or "to" ends widen what is there, while a
// condition read from its value replaces both ends, so the order of date conditions matters. Text
// that cannot be read leaves the span as it was.
void mergeDate(const SearchPlan::Condition &c, const QLocale &locale, const QDateTime &today, DateSpan &span)
{
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    if (c.from) {
        // An ISO day is tried before the phrase parser. When a phrase is needed, "from" takes the
        // first moment of its range and "to" below takes the last, so both named periods are
        // included whole.
        start = DateRangeParser::isoDay(*c.from);
        if (!start) {
            if (const auto r = DateRangeParser::range(*c.from, today, locale))
                start = r->first;
        }
    }
    if (c.to) {
        end = DateRangeParser::isoDay(*c.to);
        if (!end) {
            if (const auto r = DateRangeParser::range(*c.to, today, locale))
                end = r->second;
        }
    }
    // Reached also when "from" or "to" were given but neither could be read; the value then serves
    // as a fallback.
    if (!start && !end) {
        if (!c.value)
            return;
        if (const auto r = DateRangeParser::range(c.value->text(), today, locale)) {
            span.start = r->first;
            span.end = r->second;
        }
        return;
    }
    // The earlier start and the later end win, so two conditions give one span covering both:
    // starts of 10 March and 3 March leave 3 March.
    if (start)
        span.start = span.start ? std::min(*span.start, *start) : *start;
    if (end)
        span.end = span.end ? std::max(*span.end, *end) : *end;
}

// Several spellings of a condition's kind share one handler. A new entry needs words in
// handlerOf() and a case in the switch of outcome(), which has no default.
enum class Handler { Tags, YesNo, Scale, Text, Orientation, Status, AIStatus, Date };

std::optional<Handler> handlerOf(const QString &kind)
{
    // Built once on the first call, and C++ makes that initialisation thread-safe. Keys must be
    // lower-case, because the kind is lower-cased before the lookup; it is not trimmed, so a kind
    // with a stray space is unknown.
    static const QHash<QString, Handler> table{
        {QStringLiteral("tags"), Handler::Tags},         {QStringLiteral("tag"), Handler::Tags},
        {QStringLiteral("yesno"), Handler::YesNo},       {QStringLiteral("bool"), Handler::YesNo},
        {QStringLiteral("boolean"), Handler::YesNo},     {QStringLiteral("scale"), Handler::Scale},
        {QStringLiteral("rating"), Handler::Scale},      {QStringLiteral("range"), Handler::Scale},
        {QStringLiteral("text"), Handler::Text},         {QStringLiteral("words"), Handler::Text},
        {QStringLiteral("orientation"), Handler::Orientation}, {QStringLiteral("status"), Handler::Status},
        {QStringLiteral("ai"), Handler::AIStatus},       {QStringLiteral("aistatus"), Handler::AIStatus},
        {QStringLiteral("ai_status"), Handler::AIStatus}, {QStringLiteral("date"), Handler::Date},
        {QStringLiteral("dates"), Handler::Date},        {QStringLiteral("when"), Handler::Date},
        {QStringLiteral("created"), Handler::Date},      {QStringLiteral("shot"), Handler::Date},
    };
    const auto it = table.constFind(kind.toLower());
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

} // namespace

QString SearchPlan::JSONValue::text() const
{
    if (const bool *b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("yes") : QStringLiteral("no");
    if (const QString *s = std::get_if<QString>(&value))
        return *s;
    // With bool and text handled above, the variant can only hold a double here, so std::get
    // cannot throw.
    const double d = std::get<double>(value);
    QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
    // Exponent forms such as "1e+20" stay as they are, and the finite check keeps ".0" off
    // infinity and NaN.
    if (std::isfinite(d) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

SearchPlan SearchPlan::parse(const QString &reply)
{
    QString text = reply.trimmed();
    // Drops chat text or code fences around the object: a reply like Here you go: {"about":"dogs"}
    // is cut to the braces. Without a usable pair the text stays whole and the JSON parser
    // decides. A stray brace in the surrounding text widens the cut and makes the parse fail.
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('}'));
    if (open >= 0 && close >= 0 && open < close)
        text = text.mid(open, close - open + 1);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(DecodingError::Kind::DataCorrupted, error.errorString());
    // Valid JSON can still be something else: a reply of [1] has no braces to cut to, parses as an
    // array and is refused here.
    if (!document.isObject())
        throw DecodingError(DecodingError::Kind::TypeMismatch, QStringLiteral("The reply is not a JSON object."));
    const QJsonObject o = document.object();

    SearchPlan plan;
    const QJsonValue conditions = o.value(QLatin1String("conditions"));
    // A missing or wrongly typed list simply leaves the conditions empty, with no throw.
    if (conditions.isArray()) {
        try {
            for (const QJsonValue &c : conditions.toArray())
                plan.conditions.append(readCondition(c));
        } catch (const DecodingError &) {
            // One unreadable condition loses the list, never the plan.
            plan.conditions.clear();
        }
    }
    if (const QJsonValue about = o.value(QLatin1String("about")); about.isString())
        plan.about = about.toString();
    if (const QJsonValue sort = o.value(QLatin1String("sort")); sort.isObject()) {
        const QJsonObject s = sort.toObject();
        const QJsonValue by = s.value(QLatin1String("by"));
        const QJsonValue descending = s.value(QLatin1String("descending"));
        // A missing or null direction is fine and stays unset, which sortOrder() reads differently
        // for names than for other keys. A direction of another type, such as "yes", drops the
        // sort as a whole.
        const bool descendingReads = descending.isUndefined() || descending.isNull() || descending.isBool();
        if (by.isString() && descendingReads) {
            Sort readSort{by.toString(), std::nullopt};
            if (descending.isBool())
                readSort.descending = descending.toBool();
            plan.sort = readSort;
        }
    }
    if (const QJsonValue layout = o.value(QLatin1String("layout")); layout.isString())
        plan.layout = layout.toString();
    return plan;
}

std::optional<FieldOption> SearchPlan::tag(const QString &text, const QList<FieldOption> &candidates,
                                           std::optional<qint64> preferredField)
{
    // Exact names come first, so a tag that is spelled out can never lose to a fuzzy neighbour.
    for (const FieldOption &candidate : candidates) {
        if (candidate.name.compare(text, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    const QString q = text.toLower();
    const QStringList queryTokens = FuzzyIndex::tokens(q);
    // Guards the division by the token count in best().
    if (queryTokens.isEmpty())
        return std::nullopt;
    // Strict token matches are tried before loose ones. For "sunsat" and a tag "Sunset", the 0.92
    // pass finds nothing because the pair scores 0.83, and the 0.8 pass returns the tag.
    if (auto found = best(q, queryTokens, candidates, preferredField, 0.92))
        return found;
    return best(q, queryTokens, candidates, preferredField, 0.8);
}

std::optional<bool> SearchPlan::yesNo(const QString &text)
{
    // The whole text must be one of the words: "yes please" gives no value, and outcome() then
    // adds no filter instead of guessing.
    const QString w = word(text);
    if (w == u"yes" || w == u"true" || w == u"on")
        return true;
    if (w == u"no" || w == u"false" || w == u"off" || w == u"not")
        return false;
    return std::nullopt;
}

std::optional<MediaItem::Orientation> SearchPlan::orientation(const QString &text)
{
    const QString w = word(text);
    if (w == u"portrait" || w == u"vertical" || w == u"tall")
        return MediaItem::Orientation::Portrait;
    if (w == u"landscape" || w == u"horizontal" || w == u"wide")
        return MediaItem::Orientation::Landscape;
    if (w == u"square")
        return MediaItem::Orientation::Square;
    return std::nullopt;
}

std::optional<ClipStatus> SearchPlan::status(const QString &text)
{
    // "untagged" also stands in the table of aiStatus(); the kind of the condition decides which
    // table is asked.
    const QString w = word(text);
    if (w == u"new" || w == u"untagged" || w == u"fresh")
        return ClipStatus::New;
    if (w == u"draft" || w == u"drafts" || w == u"drafted")
        return ClipStatus::Draft;
    if (w == u"ready" || w == u"approved" || w == u"done" || w == u"finished" || w == u"reviewed")
        return ClipStatus::Ready;
    if (w == u"archive" || w == u"archived")
        return ClipStatus::Archive;
    return std::nullopt;
}

std::optional<FilterNode::AIStatusFilter> SearchPlan::aiStatus(const QString &text)
{
    using F = FilterNode::AIStatusFilter;
    // The forms of "in progress" are listed one by one because word() leaves inner spaces and
    // underscores alone.
    const QString w = word(text);
    if (w == u"none" || w == u"nothing" || w == u"untagged" || w == u"never")
        return F::None;
    if (w == u"pending" || w == u"waiting" || w == u"queued")
        return F::Pending;
    if (w == u"in progress" || w == u"inprogress" || w == u"in_progress" || w == u"processing" || w == u"running")
        return F::InProgress;
    if (w == u"failed" || w == u"error" || w == u"errored")
        return F::Failed;
    return std::nullopt;
}

std::optional<QString> SearchPlan::tidied(const std::optional<QString> &about)
{
    if (!about)
        return std::nullopt;
    const QString &text = *about;
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Works on the ends only, so punctuation inside the text survives. Symbols such as "+" or "$"
    // are not punctuation to QChar and stay. Text made of nothing but stripped characters ends up
    // empty and gives none.
    const auto strip = [](QChar c) { return c.isSpace() || c.isPunct(); };
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    const QString trimmed = text.mid(begin, end - begin);
    if (trimmed.isEmpty() || trimmed.toLower() == u"null")
        return std::nullopt;
    // Counts words split at plain spaces, so words joined by a tab count as one. Up to 12 words
    // return with their inner spacing untouched; a longer text is joined again with single spaces.
    const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() <= 12)
        return trimmed;
    return words.mid(0, 12).join(QLatin1Char(' '));
}

// Checks run from top to bottom and the first hit wins, so the order of the tests is part of the
// result: a request holding both "size" and "rating" sorts by size. No tokens or no hit gives no
// sort.
std::optional<ClipSortOrder> SearchPlan::sortOrder(const Sort &sort, const QList<Field> &fields)
{
    const QStringList tokens = FuzzyIndex::tokens(sort.by);
    if (tokens.isEmpty())
        return std::nullopt;
    const QSet<QString> t(tokens.cbegin(), tokens.cend());
    // An unset direction counts as descending, and the orders below pass !d as their ascending
    // flag. "oldest", "shortest" and "smallest" carry their own direction and ignore it.
    const bool d = sort.descending.value_or(true);
    const auto any = [&](std::initializer_list<const char *> words) {
        return std::any_of(words.begin(), words.end(), [&](const char *w) { return t.contains(QLatin1String(w)); });
    };
    using K = ClipSortKey::Kind;
    const auto order = [](ClipSortKey key, bool ascending) { return ClipSortOrder{key, ascending}; };
    if (any({"oldest"}))
        return order(ClipSortKey::of(K::Imported), true);
    if (any({"newest", "latest", "recent", "date", "imported", "import"}))
        return order(ClipSortKey::of(K::Imported), !d);
    if (any({"created", "shot", "filmed", "recorded", "captured"}))
        return order(ClipSortKey::of(K::Created), !d);
    // Names turn the default round: an unset direction sorts ascending, and only an explicit true
    // sorts descending.
    if (any({"name", "names", "title", "alphabetical", "alphabetically"}))
        return order(ClipSortKey::of(K::Name), sort.descending != true);
    if (any({"shortest"}))
        return order(ClipSortKey::of(K::Duration), true);
    if (any({"longest", "duration", "length", "long"}))
        return order(ClipSortKey::of(K::Duration), !d);
    if (any({"smallest"}))
        return order(ClipSortKey::of(K::Size), true);
    if (any({"largest", "biggest", "size", "big", "large"}))
        return order(ClipSortKey::of(K::Size), !d);
    if (any({"resolution", "pixels", "dimensions"}))
        return order(ClipSortKey::of(K::Pixels), !d);
    if (any({"rated", "rating", "best", "top", "highest", "stars"}))
        return order(ClipSortKey::of(K::PrimaryScale), !d);
    // Library properties come after the fixed words, so a scale called "Rating" is not reached by
    // that word; the primary scale takes it. The first scale property with an id and one close
    // token pair wins, which is looser than the averaged score tags need.
    for (const Field &field : fields) {
        if (field.type != FieldType::Scale || !field.id)
            continue;
        const QStringList nameTokens = FuzzyIndex::tokens(field.name);
        for (const QString &a : tokens) {
            for (const QString &b : nameTokens) {
                // The same prefix and 0.8 closeness limits as in similarity() and the loose pass
                // of tag(), repeated here as plain yes/no tests.
                const bool prefix = (a.startsWith(b) && a.size() - b.size() <= 2)
                                    || (b.startsWith(a) && b.size() - a.size() <= 2);
                const qsizetype longer = std::max(a.size(), b.size());
                const bool close = std::abs(a.size() - b.size()) <= 2 && longer > 0
                                   && 1.0 - double(FuzzyIndex::editDistance(a, b)) / double(longer) >= 0.8;
                if (a == b || prefix || close)
                    return order(ClipSortKey::scale(*field.id), !d);
            }
        }
    }
    // Tested last, so a scale property with such a name takes precedence. The order is descending
    // whatever direction was asked for.
    if (any({"relevance", "relevant", "match", "closest"}))
        return order(ClipSortKey::of(K::Relevance), false);
    return std::nullopt;
}

// One known word anywhere in the text is enough, unlike the whole-text tables above. Table words
// are tested first, so "table with cards" gives the table.
std::optional<BrowserLayout> SearchPlan::layoutOf(const QString &text)
{
    const QStringList tokens = FuzzyIndex::tokens(text);
    const auto has = [&](std::initializer_list<const char *> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char *w) { return tokens.contains(QLatin1String(w)); });
    };
    if (has({"table", "list", "rows", "spreadsheet"}))
        return BrowserLayout::Table;
    if (has({"grid", "cards", "card", "thumbnails"}))
        return BrowserLayout::Grid;
    return std::nullopt;
}

// Handles conditions one at a time; a failed check breaks out of the switch and drops that
// condition alone. Date conditions add no filter in the loop but gather in one span, which becomes
// a single filter afterwards. Only the tag, status and AI-status handlers read "exclude".
SearchPlan::Outcome SearchPlan::outcome(const QList<Field> &fields, const QList<FieldOption> &tags,
                                        const QLocale &locale, const QDateTime &today) const
{
    using Op = FilterNode::MatchOp;
    Outcome result;
    DateSpan span;
    for (const Condition &c : conditions) {
        const std::optional<Handler> handler = handlerOf(c.kind);
        if (!handler)
            continue;
        switch (*handler) {
        case Handler::Tags: {
            const std::optional<Field> field = fieldNamed(c.property, fields);
            if (!field || !isSelect(field->type) || !field->id)
                break;
            // Matching sees just this property's tags, so a tag of the same name under another
            // property cannot slip in.
            QList<FieldOption> candidates;
            for (const FieldOption &t : tags) {
                if (t.fieldId == *field->id)
                    candidates.append(t);
            }
            // A set, so two phrases that match one tag count once. Phrases without a match are
            // left out while the others still filter.
            QSet<qint64> ids;
            for (const QString &text : c.tags.value_or(QStringList())) {
                const std::optional<FieldOption> match = tag(trimmedAll(text), candidates, field->id);
                if (match && match->id)
                    ids.insert(*match->id);
            }
            // Stops a tag filter with no ids from being built when nothing matched.
            if (ids.isEmpty())
                break;
            // Comparing the optional with true makes an unset "exclude" behave like false.
            result.filters.append(FilterNode::tags(
                field->id, c.exclude == true ? FilterNode::TagMode::NoneOf : FilterNode::TagMode::AnyOf, ids));
            break;
        }
        case Handler::YesNo: {
            const std::optional<Field> field = fieldNamed(c.property, fields);
            if (!field || field->type != FieldType::Boolean || !field->id || !c.value)
                break;
            std::optional<bool> wanted;
            // A JSON bool is taken directly, any number but 0 means yes, and text goes through
            // yesNo(). Text outside its word table gives no filter.
            if (const bool *b = std::get_if<bool>(&c.value->value))
                wanted = *b;
            else if (const double *n = std::get_if<double>(&c.value->value))
                wanted = *n != 0;
            else
                wanted = yesNo(std::get<QString>(c.value->value));
            if (!wanted)
                break;
            result.filters.append(
                FilterNode::boolean(*field->id, *wanted ? BoolFilterState::Yes : BoolFilterState::No));
            break;
        }
        case Handler::Scale: {
            const std::optional<Field> field = fieldNamed(c.property, fields);
            if (!field || field->type != FieldType::Scale || !field->id)
                break;
            // Limits are pulled into 1 to 5: at least 0 becomes 1, at most 9 becomes 5. An unset
            // limit stays unset.
            const auto clamp = [](std::optional<qint64> v) -> std::optional<qint64> {
                if (!v)
                    return std::nullopt;
                return std::clamp<qint64>(*v, 1, 5);
            };
            const std::optional<qint64> lo = clamp(c.atLeast);
            const std::optional<qint64> hi = clamp(c.atMost);
            // Compares after clamping, so limits of 6 and 9 both become 5 and give "exactly 5".
            // Limits of 2 and 4 instead give two filters, which the caller joins with AND.
            if (lo && hi && *lo == *hi) {
                result.filters.append(FilterNode::scale(*field->id, FilterNode::ScaleOp::Exactly, *lo));
                break;
            }
            if (lo)
                result.filters.append(FilterNode::scale(*field->id, FilterNode::ScaleOp::AtLeast, *lo));
            if (hi)
                result.filters.append(FilterNode::scale(*field->id, FilterNode::ScaleOp::AtMost, *hi));
            break;
        }
        case Handler::Text: {
            const std::optional<Field> field = fieldNamed(c.property, fields);
            if (!field || field->type != FieldType::Text || !field->id)
                break;
            // "words" wins over "value" whenever it is present, even when blank; a blank text then
            // yields no filter.
            std::optional<QString> text = c.words;
            if (!text && c.value)
                text = c.value->text();
            if (!text)
                break;
            const QString trimmed = text->trimmed();
            if (trimmed.isEmpty())
                break;
            result.filters.append(FilterNode::text(FilterNode::TextTarget::field(*field->id),
                                                   FilterNode::TextMode::Fuzzy, trimmed));
            break;
        }
        case Handler::Orientation:
            // A value of another type is read as text too: true becomes "yes", which is in no
            // orientation word list and adds nothing.
            if (c.value) {
                if (const auto o = orientation(c.value->text()))
                    result.filters.append(FilterNode::orientation(*o));
            }
            break;
        case Handler::Status:
            if (c.value) {
                if (const auto s = status(c.value->text()))
                    result.filters.append(FilterNode::status(c.exclude == true ? Op::Differs : Op::Equals, *s));
            }
            break;
        case Handler::AIStatus:
            if (c.value) {
                if (const auto s = aiStatus(c.value->text()))
                    result.filters.append(FilterNode::aiStatus(c.exclude == true ? Op::Differs : Op::Equals, *s));
            }
            break;
        case Handler::Date:
            mergeDate(c, locale, today, span);
            break;
        }
    }
    // Prepended after the loop, so the meaning search stands first in the list whatever the
    // conditions added.
    if (const std::optional<QString> meaning = tidied(about))
        result.filters.prepend(
            FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning, *meaning));

    using DateOp = FilterNode::DateOp;
    const auto created = FilterNode::DateField::Created;
    // A model may name the ends the wrong way round. From 10 May to 1 May still gives a range from
    // 1 May to 10 May.
    if (span.start && span.end) {
        const QDateTime from = std::min(*span.start, *span.end);
        const QDateTime to = std::max(*span.start, *span.end);
        result.filters.append(FilterNode::date(created, DateOp::Between, from, to));
    } else if (span.end) {
        // With one end known, the same moment fills both date arguments of the filter.
        result.filters.append(FilterNode::date(created, DateOp::OnOrBefore, *span.end, *span.end));
    } else if (span.start) {
        result.filters.append(FilterNode::date(created, DateOp::OnOrAfter, *span.start, *span.start));
    }
    // Sort and layout do not depend on the filters, so a plan without usable conditions can still
    // change either. Words that match nothing leave them unset, and Outcome::isEmpty() can then be
    // true.
    if (sort)
        result.sort = sortOrder(*sort, fields);
    if (layout)
        result.layout = layoutOf(*layout);
    return result;
}

} // namespace frondel
