#pragma once
// AICall: the usage record of one AI request, one row of the table `aiCall`.
//
// Both the clip-tagging jobs and the Ask planner hand every request they
// make, answered or failed, to LibraryStore::recordAICall(); the store only
// writes these rows. Record operations behave as MediaItem's: strict reads,
// whole-row writes, absent optionals stored as NULL, `at` as
// "yyyy-MM-dd HH:mm:ss.SSS" UTC text.
#include "Database/Connection.h"
#include "Models/RawValue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace frondel {

struct AICall
{
    // What the request was for. Raw values "tag" (tagging one clip) and
    // "search" (an Ask sentence).
    enum class Kind { Tag, Search };

    static constexpr const char *kTable = "aiCall";

    std::optional<qint64> id; // absent until inserted; then the row id
    QDateTime at;             // when the request was made
    Kind kind = Kind::Tag;
    std::optional<QString> clipId; // the tagged clip
    QString subject;               // what the request was about (a clip's name, a sentence)
    QString model;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    std::optional<double> inputRate;  // dollars per million input tokens
    std::optional<double> outputRate; // dollars per million output tokens
    std::optional<double> costUSD;
    std::optional<qint64> durationMs;
    std::optional<QString> error; // the failure's description; absent when answered

    static AICall fromRow(const Statement &row);
    static QString selectSql();
    static QList<AICall> fetchAll(Connection &c);
    // Inserts the row and sets `id` to the row's id. With `id` present the
    // row gets that id; an id already taken fails with DatabaseError.
    void insert(Connection &c);

    friend bool operator==(const AICall &a, const AICall &b);
    friend bool operator!=(const AICall &a, const AICall &b) { return !(a == b); }
};

size_t qHash(const AICall &call, size_t seed = 0);

template <>
struct EnumRawValues<AICall::Kind>
{
    static constexpr std::array<const char *, 2> kNames{"tag", "search"};
};

} // namespace frondel
