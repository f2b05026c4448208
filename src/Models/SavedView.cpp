/*
 * Moves saved views between database rows, their stored JSON texts and the decoded filter and
 * look. fromRow() keeps the filter and look as raw text, so a view whose texts no longer decode
 * can still be loaded, listed and written back; decodePredicate() and viewState() interpret them
 * only on request. encodePredicate() and setViewState() produce the texts for the other direction.
 * insert() must give a view its id before update() or remove() can act on it.
 */
#include "Models/SavedView.h"

#include "Database/DatabaseError.h"
#include "Models/JsonReading.h"
#include "Models/RecordRow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>

namespace frondel {

namespace {

// Used for the name, which fromRow() requires to be present.
QString nonNull(const QString &s)
{
    return s.isNull() ? QLatin1String("") : s;
}

// Turns only a DecodingError into "no tree"; other exceptions pass through.
std::optional<FilterNode> tryDecode(const QString &text)
{
    try {
        return FilterNode::fromJsonText(text.toUtf8());
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

// The words and shapes older versions stored, rewritten into the current
// form. Plain text replacements and patterns on the compact JSON text; the
// patterns depend on the member order those versions wrote.
QString rewriteLegacyPredicate(QString text)
{
    // Order matters: the member names are renamed first, so "sourceStatus":"library" becomes
    // "status":"library" and a later entry can turn it into "status":"ready".
    static const std::pair<const char *, const char *> kReplacements[] = {
        {"\"sourceStatus\"", "\"status\""},
        {"\"sceneStatus\"", "\"status\""},
        {"\"sceneAIStatus\"", "\"aiStatus\""},
        {"\"processed\"", "\"ready\""},
        {"\"tagged\"", "\"ready\""},
        {"\"approved\"", "\"ready\""},
        {"\"status\":\"library\"", "\"status\":\"ready\""},
        {"\"inReview\"", "\"pending\""},
        {"\"drafted\"", "\"pending\""},
        {"\"status\":\"waiting\"", "\"status\":\"pending\""},
    };
    for (const auto &[from, to] : kReplacements)
        text.replace(QLatin1String(from), QLatin1String(to));

    // These run on the already renamed text. "status":{"op":"equals","status":"aiQueued"} becomes
    // "aiStatus":{"op":"equals","status":"pending"}, with \1 carrying the operator over; the twin
    // patterns cover the swapped member order. The "semantic" pattern must precede the last one,
    // which would otherwise rewrite the "strictness" it looks for.
    static const std::pair<const char *, const char *> kPatterns[] = {
        {R"re("status":\{"op":"(equals|differs)","status":"aiQueued"\})re",
         R"re("aiStatus":{"op":"\1","status":"pending"})re"},
        {R"re("status":\{"op":"(equals|differs)","status":"aiProcessing"\})re",
         R"re("aiStatus":{"op":"\1","status":"inProgress"})re"},
        {R"re("status":\{"status":"aiQueued","op":"(equals|differs)"\})re",
         R"re("aiStatus":{"op":"\1","status":"pending"})re"},
        {R"re("status":\{"status":"aiProcessing","op":"(equals|differs)"\})re",
         R"re("aiStatus":{"op":"\1","status":"inProgress"})re"},
        {R"re("semantic":\{"text":("[^"]*"),"strictness":"[a-z]+"\})re",
         R"re("text":{"target":{"prose":{}},"mode":"meaning","text":\1})re"},
        {R"re("strictness":"(loose|normal|strict)")re", R"re("mode":"fuzzy")re"},
    };
    for (const auto &[pattern, replacement] : kPatterns) {
        const QRegularExpression re(QString::fromLatin1(pattern));
        if (!re.isValid())
            continue;
        text.replace(re, QString::fromLatin1(replacement));
    }
    return text;
}

QString wrappedJson(const QSet<QString> &wrapped)
{
    QStringList names(wrapped.cbegin(), wrapped.cend());
    // A QSet has no fixed order. Sorting gives equal sets the same text, which matters because
    // operator== and qHash() work on the stored texts.
    names.sort();
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
}

QSet<QString> wrappedFromJson(const std::optional<QString> &text)
{
    if (!text)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QSet<QString> names;
    for (const QJsonValue &v : doc.array()) {
        // All or nothing: one entry that is not a string discards the whole set, as malformed JSON
        // does.
        if (!v.isString())
            return {};
        names.insert(v.toString());
    }
    return names;
}

} // namespace

SavedView::DecodedPredicate SavedView::decodePredicate(const std::optional<QString> &text)
{
    if (!text)
        return {};
    // The current form is tried first, so a text that decodes today is never touched by the
    // rewriting.
    if (auto tree = tryDecode(*text))
        return {std::move(tree), false};
    const QString rewritten = rewriteLegacyPredicate(*text);
    // An unchanged text would only fail again in the same way.
    if (rewritten != *text) {
        if (auto tree = tryDecode(rewritten))
            return {std::move(tree), false};
    }
    // The true flag marks text that is present but readable in neither form, so callers can tell
    // it from a view without a filter.
    return {std::nullopt, true};
}

std::optional<QString> SavedView::encodePredicate(const std::optional<FilterNode> &tree)
{
    if (!tree)
        return std::nullopt;
    return QString::fromUtf8(tree->toJsonText());
}

std::optional<ViewState> SavedView::viewState() const
{
    // `wrapped` alone does not count as a stored look; a view with only that text gives nothing.
    if (!layout && !sort && !columns)
        return std::nullopt;
    ViewState state;
    // Anything but "table", including a missing or unknown layout, becomes the grid.
    state.layout = layout == QStringLiteral("table") ? BrowserLayout::Table : BrowserLayout::Grid;
    // Set before decoding: if fromJsonText() throws, the assignment below never happens and this
    // default stays.
    state.sort = ClipSortOrder::newestImportFirst();
    if (sort) {
        try {
            state.sort = ClipSortOrder::fromJsonText(sort->toUtf8());
        } catch (const DecodingError &) {
            // An unreadable stored sort (a key that no longer exists) falls
            // back to the default; the rest of the look stays.
        }
    }
    state.columns = columns;
    state.wrapped = wrappedFromJson(wrapped);
    return state;
}

void SavedView::setViewState(const ViewState &state)
{
    // Layout and sort are always written, so viewState() returns a look from here on. The
    // predicate is left alone.
    layout = state.layout == BrowserLayout::Table ? QStringLiteral("table") : QStringLiteral("grid");
    sort = QString::fromUtf8(state.sort.toJsonText());
    columns = state.columns;
    wrapped = wrappedJson(state.wrapped);
}

QString SavedView::selectSql()
{
    return record::selectSql(kTable, {"id", "name", "createdAt", "predicate", "layout", "sort", "columns", "wrapped"});
}

SavedView SavedView::fromRow(const Statement &row)
{
    // Columns are read by name, so their order in the SELECT is free. The id, name and date are
    // required and throw on NULL.
    SavedView v;
    v.id = record::integer(row, "id");
    v.name = record::text(row, "name");
    v.createdAt = record::date(row, "createdAt");
    v.predicate = record::optionalText(row, "predicate");
    v.layout = record::optionalText(row, "layout");
    v.sort = record::optionalText(row, "sort");
    v.columns = record::optionalText(row, "columns");
    v.wrapped = record::optionalText(row, "wrapped");
    return v;
}

QList<SavedView> SavedView::fetchAll(Connection &c)
{
    QList<SavedView> views;
    // The query has no ORDER BY, so callers must not rely on the order of the views.
    c.forEach(selectSql(), [&](const Statement &row) { views.append(fromRow(row)); });
    return views;
}

std::optional<SavedView> SavedView::fetchOne(Connection &c, qint64 id)
{
    std::optional<SavedView> view;
    c.forEach(selectSql() + QStringLiteral(" WHERE \"id\" = ?"), [&](const Statement &row) { view = fromRow(row); }, id);
    return view;
}

void SavedView::insert(Connection &c)
{
    // The values must follow the column list exactly, since the marks are positional.
    c.execute(record::insertSql(kTable, {"id", "name", "createdAt", "predicate", "layout", "sort", "columns", "wrapped"}),
              id, nonNull(name), createdAt, predicate, layout, sort, columns, wrapped);
    // Must be read before another insert on this connection replaces it.
    id = c.lastInsertRowId();
}

void SavedView::update(Connection &c) const
{
    // Without an id there is no key to match, so this fails before any SQL runs.
    if (!id)
        throw DatabaseError(DatabaseError::Kind::RecordNotFound,
                            QStringLiteral("The view “%1” has not been saved yet.").arg(name));
    // The id is bound last because updateSql() puts the key marks after the column marks.
    c.execute(record::updateSql(kTable, {"name", "createdAt", "predicate", "layout", "sort", "columns", "wrapped"}, {"id"}),
              nonNull(name), createdAt, predicate, layout, sort, columns, wrapped, *id);
    record::requireChangedRow(c, QStringLiteral("view “%1”").arg(name));
}

bool SavedView::remove(Connection &c) const
{
    // An unsaved view returns false without touching the database.
    return id && deleteOne(c, *id);
}

bool SavedView::deleteOne(Connection &c, qint64 id)
{
    c.execute(record::deleteSql(kTable, {"id"}), id);
    // A missing row is reported as false here, whereas update() throws.
    return c.changes() > 0;
}

bool operator==(const SavedView &a, const SavedView &b)
{
    // Compares the stored texts, not their meaning: the same filter written with another member
    // order makes two views unequal.
    return a.id == b.id && a.name == b.name && a.createdAt == b.createdAt && a.predicate == b.predicate
        && a.layout == b.layout && a.sort == b.sort && a.columns == b.columns && a.wrapped == b.wrapped;
}

namespace {

size_t hashText(const std::optional<QString> &text, size_t seed)
{
    // Mixing in the presence flag separates an absent text from an empty one, as operator== does.
    return text ? qHashMulti(seed, true, *text) : qHash(false, seed);
}

} // namespace

size_t qHash(const SavedView &v, size_t seed)
{
    // Dates equal as instants compare equal even in different time zones, so the hash uses UTC
    // milliseconds to agree with operator==. The has_value() flag keeps a missing id apart from id
    // 0.
    size_t h = qHashMulti(seed, v.id.has_value(), v.id.value_or(0), v.name,
                          v.createdAt.isValid() ? v.createdAt.toMSecsSinceEpoch() : 0);
    // Each result seeds the next, so the same text in `layout` and in `sort` hashes differently.
    for (const auto *text : {&v.predicate, &v.layout, &v.sort, &v.columns, &v.wrapped})
        h = hashText(*text, h);
    return h;
}

} // namespace frondel
