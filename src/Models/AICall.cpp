/*
 * Moves usage records between memory and their table. Reading runs selectSql() with an ORDER BY
 * added and hands each stepped row to fromRow(), which looks columns up by name; writing binds the
 * fields by position and takes the row id back into the record. The select list, the insert list,
 * fromRow(), equality and the hash each spell the columns out, so a new column has to be added to
 * all of them.
 */
#include "Models/AICall.h"

#include "Models/RecordRow.h"

namespace frondel {

namespace {

// Gives a null QString back as an empty, non-null one, so a text left unset is written as empty
// text. Qt compares the two as equal, so operator== sees no difference.
QString nonNull(const QString &s)
{
    return s.isNull() ? QLatin1String("") : s;
}

} // namespace

QString AICall::selectSql()
{
    return record::selectSql(kTable, {"id", "at", "kind", "clipId", "subject", "model", "inputTokens", "outputTokens",
                                      "inputRate", "outputRate", "costUSD", "durationMs", "error"});
}

AICall AICall::fromRow(const Statement &row)
{
    AICall call;
    call.id = record::integer(row, "id");
    call.at = record::date(row, "at");
    call.kind = record::enumeration<Kind>(row, "kind");
    call.clipId = record::optionalText(row, "clipId");
    call.subject = record::text(row, "subject");
    call.model = record::text(row, "model");
    call.inputTokens = record::integer(row, "inputTokens");
    call.outputTokens = record::integer(row, "outputTokens");
    call.inputRate = record::optionalReal(row, "inputRate");
    call.outputRate = record::optionalReal(row, "outputRate");
    call.costUSD = record::optionalReal(row, "costUSD");
    call.durationMs = record::optionalInteger(row, "durationMs");
    call.error = record::optionalText(row, "error");
    return call;
}

QList<AICall> AICall::fetchAll(Connection &c)
{
    Statement s = c.prepare(selectSql() + QStringLiteral(" ORDER BY \"id\""));
    QList<AICall> calls;
    while (s.step())
        calls.append(fromRow(s));
    return calls;
}

void AICall::insert(Connection &c)
{
    // Values bind by position: the arguments must stay in the order of the column list.
    c.execute(record::insertSql(kTable, {"id", "at", "kind", "clipId", "subject", "model", "inputTokens", "outputTokens",
                                         "inputRate", "outputRate", "costUSD", "durationMs", "error"}),
              id, at, rawValue(kind), clipId, nonNull(subject), nonNull(model), inputTokens, outputTokens, inputRate,
              outputRate, costUSD, durationMs, error);
    // Read straight after the insert, since a later insert on this connection would replace the
    // number.
    id = c.lastInsertRowId();
}

bool operator==(const AICall &a, const AICall &b)
{
    return a.id == b.id && a.at == b.at && a.kind == b.kind && a.clipId == b.clipId && a.subject == b.subject
        && a.model == b.model && a.inputTokens == b.inputTokens && a.outputTokens == b.outputTokens
        && a.inputRate == b.inputRate && a.outputRate == b.outputRate && a.costUSD == b.costUSD
        && a.durationMs == b.durationMs && a.error == b.error;
}

size_t qHash(const AICall &call, size_t seed)
{
    // Optional doubles hash by presence and value; enough for a hash key.
    const auto optionalReal = [](const std::optional<double> &v) { return v ? ::qHash(*v) : size_t(0x9e37); };
    // An absent id or duration hashes as -1 and an absent text as empty, with has_value() mixed in
    // to part absent from empty; operator== settles any collision left.
    return qHashMulti(seed, call.id.value_or(-1), call.at, int(call.kind), call.clipId.value_or(QString()),
                      call.clipId.has_value(), call.subject, call.model, call.inputTokens, call.outputTokens,
                      optionalReal(call.inputRate), optionalReal(call.outputRate), optionalReal(call.costUSD),
                      call.durationMs.value_or(-1), call.error.value_or(QString()), call.error.has_value());
}

} // namespace frondel
