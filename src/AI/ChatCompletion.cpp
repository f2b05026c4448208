/*
 * Turns a system and a user prompt into a JSON chat request, sends it through QuilletClient and
 * hands back the reply with its message text picked out. send() reads the credential, has body()
 * build the payload and passes a successful reply through contentOf(). A fault in reading the
 * credential and one in the exchange reach the caller by the same callback.
 */
#include "AI/ChatCompletion.h"

#include "AI/QuilletAPI.h"
#include "AI/QuilletClient.h"

#include <QJsonArray>

namespace frondel::ChatCompletion {

QJsonObject body(const Request &request)
{
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), request.system}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), request.user}},
    };
    return QJsonObject{
        {QStringLiteral("model"), request.model},
        {QStringLiteral("temperature"), request.temperature},
        {QStringLiteral("max_tokens"), request.maxTokens},
        {QStringLiteral("reasoning"), QJsonObject{{QStringLiteral("enabled"), false}}},
        {QStringLiteral("response_format"), QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}}},
        {QStringLiteral("messages"), messages},
    };
}

// Gives none at the first level of the wrong type. An empty string is still a value, so a content
// of "" comes back as "" and not as none.
std::optional<QString> contentOf(const QJsonObject &answer)
{
    const QJsonValue choices = answer.value(QLatin1String("choices"));
    if (!choices.isArray())
        return std::nullopt;
    const QJsonArray array = choices.toArray();
    // One element that isn't an object voids the whole answer, even when the first choice is well
    // formed.
    for (const QJsonValue &choice : array) {
        if (!choice.isObject())
            return std::nullopt;
    }
    if (array.isEmpty())
        return std::nullopt;
    const QJsonValue message = array.first().toObject().value(QLatin1String("message"));
    if (!message.isObject())
        return std::nullopt;
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

QuilletCall send(const Request &request, QObject *context, std::function<void(Result<Answer>)> done)
{
    QString credential;
    try {
        credential = QuilletAPI::access().credential;
    } catch (...) {
        // access() throws, but callers look for faults in `done`, so this one is delivered there
        // and the caller still gets a handle.
        return failSoon<Answer>(context, std::move(done), std::current_exception());
    }
    const QuilletClient::Headers headers{{QByteArrayLiteral("X-Quillet-Feature"), request.feature.toUtf8()}};
    return QuilletClient(credential).json(QString::fromLatin1(kPath), QByteArrayLiteral("POST"), body(request), headers,
                                          request.timeout, context,
                                          [done = std::move(done)](Result<QJsonObject> result) {
                                              if (!result.hasValue()) {
                                                  done(Result<Answer>(result.error()));
                                                  return;
                                              }
                                              // Kept in a local because the Answer uses it twice:
                                              // to read the content and to carry the whole object.
                                              QJsonObject object = std::move(result).get();
                                              done(Answer{contentOf(object), object});
                                          });
}

} // namespace frondel::ChatCompletion
