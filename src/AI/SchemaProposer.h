#pragma once
// SchemaProposer: drafts a new library from the sentence or two the user
// wrote about its footage (the about text), for the New Library sheet:
// describe() writes the library description, propose() a first set of
// properties, refine() applies a change request to the whole list, and
// suggestMore() finds more tags for one property.
//
// Each operation is one chat-completions request (ChatCompletion, feature
// "schema", 60 s, temperature 0.3) retried under one rule: a failed request
// is sent again after 1 s, then after 2 s (waits through the Scheduler), at
// most three requests in all; a reply that cannot be read fails at once
// (SchemaProposalError) and is never retried; abort() on the handle ends
// the operation at once with the client's cancellation error, during a
// request or a wait. No usage row is recorded.
//
// Delivery follows QuilletCall: exactly one Result, on the GUI thread,
// never inside the call, nothing once `context` is gone.
// GUI thread only (the readers and prompt builders are pure).
#include "AI/QuilletCall.h"
#include "Schema/ProposedProperty.h"
#include "Schema/SchemaDraft.h"
#include "Support/Result.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QObject;

namespace frondel::SchemaProposer {

inline constexpr std::chrono::milliseconds kTimeout{60000};
inline constexpr int kMaxAttempts = 3;
inline constexpr int kDescribeTokens = 600;
inline constexpr int kProposeTokens = 1800;
inline constexpr int kRefineTokens = 2200;
inline constexpr int kSuggestTokens = 900;
inline constexpr int kMaxProperties = 5;     // propose's cap
inline constexpr int kMaxTags = 8;           // propose's cap per property
inline constexpr int kMaxSuggestedTags = 5;
inline constexpr int kMaxNameLength = 40;    // grapheme clusters
inline constexpr int kMaxDescriptionLength = 1200;

template <typename T>
using Done = std::function<void(Result<T>)>;

QuilletCall describe(const QString &about, const QString &model, QObject *context, Done<QString> done);
QuilletCall propose(const QString &about, const QString &model, QObject *context, Done<QList<ProposedProperty>> done);
QuilletCall refine(const QString &about, const QList<ProposedProperty> &current, const QString &note,
                   const QString &model, QObject *context, Done<SchemaDraft::Merge> done);
QuilletCall suggestMore(const QString &about, const ProposedProperty &property, const QString &model, QObject *context,
                        Done<QList<ProposedProperty::Tag>> done);

// The prompts.
QString describeSystem();
QString schemaSystem(); // propose's system text
QString refineSystem();
QString suggestSystem();
QString refineUser(const QString &about, const QList<ProposedProperty> &current, const QString &note);
QString suggestUser(const QString &about, const ProposedProperty &property);

// The readers of an answer text (strict JSON, an object at the top).
// The description trimmed and cut to 1200 characters; empty when unusable.
QString parseDescription(const QString &text);
// Throws SchemaProposalError "not the JSON object asked for". `cap`: at most
// 5 properties of at most 8 tags.
QList<ProposedProperty> parse(const QString &text, bool cap);
QList<ProposedProperty::Tag> parseTagList(const QJsonValue &value, std::optional<int> limit);
// Throws SchemaProposalError "not the JSON object asked for".
QList<ProposedProperty::Tag> parseTags(const QString &text);
// The kept cards as compact JSON with sorted keys, as the AI sees the list.
QString currentJSON(const QList<ProposedProperty> &current);

// The number of grapheme clusters of `text` (what a person counts as
// characters).
int characterCount(const QString &text);

} // namespace frondel::SchemaProposer
