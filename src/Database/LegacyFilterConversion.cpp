/*
 * Converts saved-view conditions into one canonical JSON filter tree from two kinds of source.
 * Flat columns are parsed leniently: bad text simply yields no condition, and the surviving
 * conditions become nodes that are folded together at the end. A stored tree is parsed strictly:
 * nodes are rebuilt recursively, and one bad node rejects the whole tree. Both paths build tags
 * nodes through the same helper, so ids come out sorted and unique either way. No mutable state is
 * shared between calls, and the static tables are only read.
 */
#include "Database/LegacyFilterConversion.h"

#include "Database/Statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <limits>
#include <map>
#include <set>

namespace frondel::legacyfilter {

namespace {

// ---------------------------------------------------------------------------
// Nodes in their JSON form
// ---------------------------------------------------------------------------

QJsonObject node(const QString &kind, const QJsonObject &payload) { return QJsonObject{{kind, payload}}; }

// The set gives the array its canonical form: ids 9, 2, 9 come out as [2,9].
QJsonArray idArray(const std::set<qint64> &ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(QJsonValue(id));
    return array;
}

// Without a property the fieldId member is left out rather than written as null. An empty `ids` is
// valid and is used by the modes that concern a whole property.
QJsonObject tagsNode(std::optional<qint64> fieldId, const QString &mode, const std::set<qint64> &ids)
{
    QJsonObject payload{{QStringLiteral("mode"), mode}, {QStringLiteral("ids"), idArray(ids)}};
    if (fieldId)
        payload.insert(QStringLiteral("fieldId"), QJsonValue(*fieldId));
    return node(QStringLiteral("tags"), payload);
}

// Keeps the children in list order, so the caller decides the order in the stored text.
QJsonObject groupNode(const QString &op, const QList<QJsonObject> &children)
{
    QJsonArray array;
    for (const QJsonObject &child : children)
        array.append(child);
    return node(QStringLiteral("group"), {{QStringLiteral("op"), op}, {QStringLiteral("children"), array}});
}

// ---------------------------------------------------------------------------
// Reading the legacy columns
// ---------------------------------------------------------------------------

// A JSON number that is a whole 64-bit integer.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Two different defaults tell a real 0 or 1 from a failed conversion: 1 gives 1 twice, while
    // 2.5 gives 0 and then 1.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1); // differs from `a` only for fractions and overflow
    if (a != b)
        return std::nullopt;
    return a;
}

// Decimal 64-bit integer text: an optional sign, then ASCII digits only,
// without overflow.
std::optional<qint64> parseInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Catches both empty text and a sign with nothing after it.
    if (i == text.size())
        return std::nullopt;
    // Accumulate negatively so that the minimum value fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checks before multiplying, because signed overflow is undefined. Division truncates
        // toward zero, so the limit is exact: with -922337203685477580 so far, a next digit 8
        // passes and reaches the minimum, while for 9 the limit is -922337203685477579 and the
        // text is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is accepted only with a
        // minus sign.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// The `ids` reading: a JSON array of integers as a set; NULL is "[]" and
// anything unreadable is empty.
std::set<qint64> idSet(const std::optional<QString> &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.value_or(QStringLiteral("[]")).toUtf8());
    if (!document.isArray())
        return {};
    std::set<qint64> result;
    for (const QJsonValue &element : document.array()) {
        const std::optional<qint64> id = integerOf(element);
        // One bad element discards the whole list: [3,"x",5] gives an empty set, not 3 and 5.
        if (!id)
            return {};
        result.insert(*id);
    }
    return result;
}

// The `map` reading: a JSON object of texts, keyed by integer names (others
// dropped); NULL is "{}" and anything unreadable is empty.
std::map<qint64, QString> textMap(const std::optional<QString> &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.value_or(QStringLiteral("{}")).toUtf8());
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    std::map<qint64, QString> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value that is not text empties the whole map, even under a key that would have been
        // dropped; a key that is not an integer only loses its own entry.
        if (!it.value().isString())
            return {};
        // Different spellings can name the same id, such as "7" and "07"; the one iterated later
        // replaces the other.
        if (const std::optional<qint64> key = parseInteger(it.key()))
            result[*key] = it.value().toString();
    }
    return result;
}

// One tags node per property of the tags (tags without a known property in
// one group of their own, first), by property id ascending.
QList<QJsonObject> perField(const std::set<qint64> &tagIds, const QString &mode,
                            const QHash<qint64, qint64> &fieldIdByTagId)
{
    // With tags 1 and 5 owned by property 10 and tag 2 unknown, the result is a node without
    // fieldId for [2], then one for property 10 with [1,5]. No tags give no nodes.
    std::map<std::optional<qint64>, std::set<qint64>> groups; // nullopt sorts first
    for (const qint64 tagId : tagIds) {
        const auto owner = fieldIdByTagId.constFind(tagId);
        groups[owner == fieldIdByTagId.cend() ? std::nullopt : std::optional<qint64>(*owner)].insert(tagId);
    }
    QList<QJsonObject> nodes;
    for (const auto &[fieldId, members] : groups)
        nodes << tagsNode(fieldId, mode, members);
    return nodes;
}

// ---------------------------------------------------------------------------
// Reading a stored tree (frozen copy of the saved view's reader)
// ---------------------------------------------------------------------------

const QStringList kNodeCases = {
    QStringLiteral("group"), QStringLiteral("tags"), QStringLiteral("bool"),
    QStringLiteral("scale"), QStringLiteral("text"), QStringLiteral("orientation"),
    QStringLiteral("date"),  QStringLiteral("status"), QStringLiteral("aiStatus"),
};
// Of these, only "field" carries data, a property id in its `_0` member; readTarget() writes the
// others with an empty object.
const QStringList kTargetCases = {QStringLiteral("prose"), QStringLiteral("name"), QStringLiteral("description"),
                                  QStringLiteral("field")};

// The one member of `object` whose name is one of `cases`; nullopt when
// there are none or several.
std::optional<QString> onlyCase(const QJsonObject &object, const QStringList &cases)
{
    // Members outside `cases` are ignored, so an extra unknown member does not spoil a node, but
    // two known ones make it ambiguous and it is refused.
    std::optional<QString> found;
    for (const QString &name : cases) {
        if (!object.contains(name))
            continue;
        if (found)
            return std::nullopt;
        found = name;
    }
    return found;
}

// A required text member that must be one of `allowed`.
std::optional<QString> word(const QJsonObject &payload, const QString &key, const QStringList &allowed)
{
    // A missing member is undefined and therefore fails the isString() check. The comparison is
    // case-sensitive.
    const QJsonValue value = payload.value(key);
    if (!value.isString() || !allowed.contains(value.toString()))
        return std::nullopt;
    return value.toString();
}

// Declared ahead because groups make the reading mutually recursive: readNode() calls
// readPayload(), which calls readNode() for each child.
std::optional<QJsonObject> readNode(const QJsonValue &value);

// Rebuilds the target instead of copying it, so extra members vanish: {"field":{"_0":7,"x":1}}
// becomes {"field":{"_0":7}}.
std::optional<QJsonObject> readTarget(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const std::optional<QString> kind = onlyCase(value.toObject(), kTargetCases);
    if (!kind)
        return std::nullopt;
    const QJsonValue inner = value.toObject().value(*kind);
    if (!inner.isObject())
        return std::nullopt;
    if (*kind != QLatin1String("field"))
        return QJsonObject{{*kind, QJsonObject()}};
    const std::optional<qint64> fieldId = integerOf(inner.toObject().value(QStringLiteral("_0")));
    if (!fieldId)
        return std::nullopt;
    return QJsonObject{{*kind, QJsonObject{{QStringLiteral("_0"), QJsonValue(*fieldId)}}}};
}

// Reads the inside of one node. Each branch checks the members its kind needs and builds a fresh
// object from just those, which is how unknown members get dropped. Any missing or wrong member
// gives nullopt, and readNode() passes that up to the root.
std::optional<QJsonObject> readPayload(const QString &kind, const QJsonObject &in)
{
    static const QStringList kMatchOps = {QStringLiteral("equals"), QStringLiteral("differs")};
    const auto integer = [&](const QString &key) { return integerOf(in.value(key)); };
    QJsonObject out;

    if (kind == QLatin1String("group")) {
        const auto op = word(in, QStringLiteral("op"), {QStringLiteral("all"), QStringLiteral("any")});
        const QJsonValue children = in.value(QStringLiteral("children"));
        if (!op || !children.isArray())
            return std::nullopt;
        QJsonArray read;
        for (const QJsonValue &child : children.toArray()) {
            // A bad child fails the whole group instead of being left out, since a group without
            // one of its conditions would select different clips. An empty children array is
            // accepted.
            const std::optional<QJsonObject> childNode = readNode(child);
            if (!childNode)
                return std::nullopt;
            read.append(*childNode);
        }
        out = {{QStringLiteral("op"), *op}, {QStringLiteral("children"), read}};
    } else if (kind == QLatin1String("tags")) {
        const QJsonValue fieldValue = in.value(QStringLiteral("fieldId"));
        const std::optional<qint64> fieldId = integerOf(fieldValue);
        // integerOf() gives nullopt both for an absent property and for a malformed one. This flag
        // separates them: absent or null means a node without a property, anything else that is no
        // integer rejects the node.
        const bool noField = fieldValue.isUndefined() || fieldValue.isNull();
        const auto mode = word(in, QStringLiteral("mode"),
                               {QStringLiteral("anyOf"), QStringLiteral("allOf"), QStringLiteral("noneOf"),
                                QStringLiteral("anyInField"), QStringLiteral("noneInField")});
        const QJsonValue idValues = in.value(QStringLiteral("ids"));
        if ((!noField && !fieldId) || !mode || !idValues.isArray())
            return std::nullopt;
        // Going through a set removes duplicates and sorts the ids, so [5,2,5] is stored as [2,5].
        std::set<qint64> tagIds;
        for (const QJsonValue &id : idValues.toArray()) {
            const std::optional<qint64> tagId = integerOf(id);
            if (!tagId)
                return std::nullopt;
            tagIds.insert(*tagId);
        }
        // tagsNode() returns a wrapped node, but readNode() adds the wrapper itself, so only the
        // inner payload is handed back.
        return tagsNode(fieldId, *mode, tagIds).value(kind).toObject();
    } else if (kind == QLatin1String("bool")) {
        const auto fieldId = integer(QStringLiteral("fieldId"));
        const auto state = word(in, QStringLiteral("state"),
                                {QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("notSet")});
        if (!fieldId || !state)
            return std::nullopt;
        out = {{QStringLiteral("fieldId"), QJsonValue(*fieldId)}, {QStringLiteral("state"), *state}};
    } else if (kind == QLatin1String("scale")) {
        const auto fieldId = integer(QStringLiteral("fieldId"));
        const auto op = word(in, QStringLiteral("op"),
                             {QStringLiteral("atLeast"), QStringLiteral("exactly"), QStringLiteral("atMost")});
        const auto scaleValue = integer(QStringLiteral("value"));
        if (!fieldId || !op || !scaleValue)
            return std::nullopt;
        out = {{QStringLiteral("fieldId"), QJsonValue(*fieldId)},
               {QStringLiteral("op"), *op},
               {QStringLiteral("value"), QJsonValue(*scaleValue)}};
    } else if (kind == QLatin1String("text")) {
        const auto target = readTarget(in.value(QStringLiteral("target")));
        const auto mode = word(in, QStringLiteral("mode"),
                               {QStringLiteral("fuzzy"), QStringLiteral("meaning"), QStringLiteral("includes")});
        // Any string is accepted and kept unchanged, including an empty one.
        const QJsonValue text = in.value(QStringLiteral("text"));
        if (!target || !mode || !text.isString())
            return std::nullopt;
        out = {{QStringLiteral("target"), *target}, {QStringLiteral("mode"), *mode}, {QStringLiteral("text"), text}};
    } else if (kind == QLatin1String("orientation")) {
        const auto orientation = word(in, QStringLiteral("_0"),
                                      {QStringLiteral("portrait"), QStringLiteral("landscape"), QStringLiteral("square")});
        if (!orientation)
            return std::nullopt;
        out = {{QStringLiteral("_0"), *orientation}};
    } else if (kind == QLatin1String("date")) {
        const auto field = word(in, QStringLiteral("field"), {QStringLiteral("created"), QStringLiteral("imported")});
        const auto op = word(in, QStringLiteral("op"),
                             {QStringLiteral("onOrAfter"), QStringLiteral("onOrBefore"), QStringLiteral("between")});
        const QJsonValue from = in.value(QStringLiteral("from"));
        const QJsonValue to = in.value(QStringLiteral("to"));
        // Both ends are required whatever `op` is, even for the one-sided comparisons.
        if (!field || !op || !from.isDouble() || !to.isDouble())
            return std::nullopt;
        out = {{QStringLiteral("field"), *field}, {QStringLiteral("op"), *op}, {QStringLiteral("from"), from},
               {QStringLiteral("to"), to}};
    } else if (kind == QLatin1String("status")) {
        const auto op = word(in, QStringLiteral("op"), kMatchOps);
        const auto status = word(in, QStringLiteral("status"),
                                 {QStringLiteral("new"), QStringLiteral("draft"), QStringLiteral("ready"),
                                  QStringLiteral("archive")});
        if (!op || !status)
            return std::nullopt;
        out = {{QStringLiteral("op"), *op}, {QStringLiteral("status"), *status}};
    } else { // aiStatus
        // Reached by elimination: `kind` comes from kNodeCases and every other name there has its
        // own branch above. A kind without a branch would be read as an aiStatus node.
        const auto op = word(in, QStringLiteral("op"), kMatchOps);
        const auto status = word(in, QStringLiteral("status"),
                                 {QStringLiteral("none"), QStringLiteral("pending"), QStringLiteral("inProgress"),
                                  QStringLiteral("failed")});
        if (!op || !status)
            return std::nullopt;
        out = {{QStringLiteral("op"), *op}, {QStringLiteral("status"), *status}};
    }
    return out;
}

// Expects an object with exactly one known case name whose value is an object, and returns it
// rebuilt with that single member.
std::optional<QJsonObject> readNode(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> kind = onlyCase(object, kNodeCases);
    if (!kind)
        return std::nullopt;
    const QJsonValue payload = object.value(*kind);
    if (!payload.isObject())
        return std::nullopt;
    const std::optional<QJsonObject> read = readPayload(*kind, payload.toObject());
    if (!read)
        return std::nullopt;
    return node(*kind, *read);
}

// The saved view's rewrite of older words and shapes, applied to the text.
QString rewriteLegacyWords(QString text)
{
    // Plain text substitution, applied from top to bottom. The quotes are part of each search
    // text, so only whole JSON strings match. "library" and "waiting" are replaced only as the
    // value of a status member, so the same words elsewhere stay. Those two entries expect compact
    // JSON without spaces and rely on the key renames above them:
    // "sceneStatus":{"op":"equals","status":"library"} becomes
    // "status":{"op":"equals","status":"ready"}.
    static const std::pair<const char *, const char *> kReplacements[] = {
        {R"("sourceStatus")", R"("status")"},
        {R"("sceneStatus")", R"("status")"},
        {R"("sceneAIStatus")", R"("aiStatus")"},
        {R"("processed")", R"("ready")"},
        {R"("tagged")", R"("ready")"},
        {R"("approved")", R"("ready")"},
        {R"("status":"library")", R"("status":"ready")"},
        {R"("inReview")", R"("pending")"},
        {R"("drafted")", R"("pending")"},
        {R"("status":"waiting")", R"("status":"pending")"},
    };
    // Must run before the patterns, which look for the key "status": a "sourceStatus" node holding
    // "aiQueued" needs its key renamed here before a pattern can turn it into an aiStatus node.
    for (const auto &[from, to] : kReplacements)
        text.replace(QString::fromLatin1(from), QString::fromLatin1(to));

    // \1 stands for the first group (QRegularExpression's form of $1).
    static const std::pair<const char *, const char *> kPatterns[] = {
        {R"re("status":\{"op":"(equals|differs)","status":"aiQueued"\})re", R"re("aiStatus":{"op":"\1","status":"pending"})re"},
        {R"re("status":\{"op":"(equals|differs)","status":"aiProcessing"\})re",
         R"re("aiStatus":{"op":"\1","status":"inProgress"})re"},
        {R"re("status":\{"status":"aiQueued","op":"(equals|differs)"\})re", R"re("aiStatus":{"op":"\1","status":"pending"})re"},
        {R"re("status":\{"status":"aiProcessing","op":"(equals|differs)"\})re",
         R"re("aiStatus":{"op":"\1","status":"inProgress"})re"},
        {R"re("semantic":\{"text":("[^"]*"),"strictness":"[a-z]+"\})re",
         R"re("text":{"target":{"prose":{}},"mode":"meaning","text":\1})re"},
        {R"re("strictness":"(loose|normal|strict)")re", R"re("mode":"fuzzy")re"},
    };
    // The order matters here too. The "semantic" pattern needs the strictness member that the last
    // pattern replaces, so it has to come first. It turns
    // "semantic":{"text":"dog","strictness":"loose"} into
    // "text":{"target":{"prose":{}},"mode":"meaning","text":"dog"}; the captured group includes
    // the quotes. The status patterns come in pairs because text matching has to allow for either
    // member order.
    for (const auto &[pattern, replacement] : kPatterns) {
        const QRegularExpression expression(QString::fromLatin1(pattern));
        if (expression.isValid())
            text.replace(expression, QString::fromLatin1(replacement));
    }
    return text;
}

} // namespace

LegacyFilterColumns LegacyFilterColumns::fromRow(const Statement &row)
{
    LegacyFilterColumns columns;
    columns.orientation = row.optionalText(QStringLiteral("orientation"));
    columns.scaleFilters = row.optionalText(QStringLiteral("scaleFilters"));
    columns.boolFilters = row.optionalText(QStringLiteral("boolFilters"));
    // NULL leaves matchAllTags unset, and flatPredicate() supplies the default; any non-zero
    // number counts as true.
    if (const std::optional<qint64> all = row.optionalInt64(QStringLiteral("matchAllTags")))
        columns.matchAllTags = *all != 0;
    columns.tagIds = row.optionalText(QStringLiteral("tagIds"));
    columns.anyCategoryIds = row.optionalText(QStringLiteral("anyCategoryIds"));
    columns.excludedTagIds = row.optionalText(QStringLiteral("excludedTagIds"));
    columns.excludedCategoryIds = row.optionalText(QStringLiteral("excludedCategoryIds"));
    return columns;
}

// Appends nodes in a fixed order: orientation, scales, bools, included tags and properties, then
// excluded ones. The maps and sets iterate by ascending id, so equal columns give the same tree.
std::optional<QJsonObject> flatPredicate(const LegacyFilterColumns &columns,
                                         const QHash<qint64, qint64> &fieldIdByTagId)
{
    QList<QJsonObject> list;

    static const QStringList kOrientations = {QStringLiteral("portrait"), QStringLiteral("landscape"),
                                              QStringLiteral("square")};
    // An unknown orientation adds no condition instead of failing the conversion.
    if (columns.orientation && kOrientations.contains(*columns.orientation))
        list << node(QStringLiteral("orientation"), {{QStringLiteral("_0"), *columns.orientation}});

    for (const auto &[fieldId, text] : textMap(columns.scaleFilters)) {
        const std::optional<qint64> minimum = parseInteger(text);
        // A minimum of zero or less, or text that is no integer, adds no condition;
        // {"4":"3","5":"0"} gives one node, atLeast 3 on property 4.
        if (minimum && *minimum > 0)
            list << node(QStringLiteral("scale"), {{QStringLiteral("fieldId"), QJsonValue(fieldId)},
                                                   {QStringLiteral("op"), QStringLiteral("atLeast")},
                                                   {QStringLiteral("value"), QJsonValue(*minimum)}});
    }

    static const QStringList kBoolStates = {QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("notSet")};
    for (const auto &[fieldId, state] : textMap(columns.boolFilters)) {
        if (kBoolStates.contains(state))
            list << node(QStringLiteral("bool"),
                         {{QStringLiteral("fieldId"), QJsonValue(fieldId)}, {QStringLiteral("state"), state}});
    }

    const bool all = columns.matchAllTags.value_or(true);
    QList<QJsonObject> joined =
        perField(idSet(columns.tagIds), all ? QStringLiteral("allOf") : QStringLiteral("anyOf"), fieldIdByTagId);
    // Names a whole property rather than certain tags, so the id list stays empty.
    for (const qint64 fieldId : idSet(columns.anyCategoryIds))
        joined << tagsNode(fieldId, QStringLiteral("anyInField"), {});
    // In match-all mode the nodes can join the outer list directly, because that list is itself an
    // "all". In match-any mode two or more must first be wrapped in an "any" group, or the outer
    // "all" would require every one of them. A single node means the same either way and needs no
    // wrapper.
    if (all)
        list << joined;
    else if (joined.size() == 1)
        list << joined.first();
    else if (joined.size() > 1)
        list << groupNode(QStringLiteral("any"), joined);

    // Added outside the "any" group on purpose: exclusions must hold in both modes and must not
    // become one more alternative.
    list << perField(idSet(columns.excludedTagIds), QStringLiteral("noneOf"), fieldIdByTagId);
    for (const qint64 fieldId : idSet(columns.excludedCategoryIds))
        list << tagsNode(fieldId, QStringLiteral("noneInField"), {});

    // With tags of two properties in match-any mode and nothing else, the list holds just the
    // "any" group, and conjunction() returns it without another layer.
    return conjunction(list);
}

std::optional<QJsonObject> decodePredicate(const std::optional<QString> &text)
{
    // No stored text is not an error; it gives the same result as text that cannot be read.
    if (!text)
        return std::nullopt;
    // A current tree is read as it stands: the old-word rewrite would also
    // change words a person typed into a text search. Only text that is no
    // current tree gets the rewrite.
    auto read = [](const QString &candidate) -> std::optional<QJsonObject> {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(candidate.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        return readNode(document.object());
    };
    if (std::optional<QJsonObject> current = read(*text))
        return current;
    // The rewritten text goes through the same strict reader, so a rewrite that does not produce a
    // complete valid tree still gives nullopt.
    return read(rewriteLegacyWords(*text));
}

// A result always carries a group at its root, so a single plain condition is wrapped too: one
// orientation node becomes an "all" group with one child. For example, [all[x], y] gives all[x,
// y], and [all[any[p, q]]] gives any[p, q].
std::optional<QJsonObject> conjunction(const QList<QJsonObject> &nodes)
{
    QList<QJsonObject> flat;
    for (const QJsonObject &item : nodes) {
        // For a node of another kind the lookup gives an empty object, whose missing `op` cannot
        // equal "all", so the node falls through to the else branch.
        const QJsonObject group = item.value(QStringLiteral("group")).toObject();
        if (item.size() == 1 && group.value(QStringLiteral("op")) == QLatin1String("all")) {
            // Children are not unpacked again: all[a, all[b, c]] contributes a and all[b, c].
            for (const QJsonValue &child : group.value(QStringLiteral("children")).toArray())
                flat << child.toObject();
        } else {
            flat << item;
        }
    }
    // Also reached when the input was not empty but held only "all" groups without children.
    if (flat.isEmpty())
        return std::nullopt;
    if (flat.size() == 1 && flat.first().contains(QStringLiteral("group")))
        return flat.first();
    return groupNode(QStringLiteral("all"), flat);
}

// QJsonObject keeps its members sorted by key, so nodes with equal content encode to the same text
// however they were built.
QString encode(const QJsonObject &node)
{
    return QString::fromUtf8(QJsonDocument(node).toJson(QJsonDocument::Compact));
}

} // namespace frondel::legacyfilter
