#pragma once
// ChatCompletion: one chat-completions exchange with the AI gateway behind
// the Quillet proxy ("ai/gateway/chat/completions"), shared by every
// feature that asks a language model for a JSON object (schema drafting,
// the Ask planner).
//
// Contract: send() makes one request, never retries, and delivers exactly
// one Result on the GUI thread as QuilletClient::json does (not inside the
// call, nothing once `context` is gone). The request body is
//   {"model", "temperature", "max_tokens", "reasoning": {"enabled": false},
//    "response_format": {"type": "json_object"},
//    "messages": [{"role": "system", ...}, {"role": "user", ...}]}
// with the header "X-Quillet-Feature: <feature>". The address and the
// credential are read anew for each request (QuilletAPI::access(), whose
// error names all that is missing). Transport and service errors are the client's
// QuilletError, unchanged. An answer without a "content" string in the
// "message" object of its first "choices" element is not an error here:
// the caller decides what a missing message means (Answer::content empty).
//
// GUI thread only.
#include "AI/QuilletCall.h"
#include "Support/Result.h"

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QObject;

namespace frondel::ChatCompletion {

inline constexpr const char *kPath = "ai/gateway/chat/completions";

struct Request
{
    QString feature; // the X-Quillet-Feature value ("schema", "ask")
    QString model;
    QString system;
    QString user;
    int maxTokens = 1000;
    double temperature = 0.3;
    std::chrono::milliseconds timeout{60000};
};

struct Answer
{
    // The first choice's message content as it came (not trimmed); none
    // when the answer holds no such string.
    std::optional<QString> content;
    // The whole answer object, for callers that read more (usage counts).
    QJsonObject object;
};

// The request body of `request`.
QJsonObject body(const Request &request);

// The first choice's message content of an answer object, when there is one.
std::optional<QString> contentOf(const QJsonObject &answer);

// Sends `request`; abort() on the handle ends it with the client's
// cancellation error.
QuilletCall send(const Request &request, QObject *context, std::function<void(Result<Answer>)> done);

} // namespace frondel::ChatCompletion
