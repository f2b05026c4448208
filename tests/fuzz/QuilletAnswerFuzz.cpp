// The answers of the Quillet proxy and of the upload address: bodies of any
// status, generation answers, upload answers. They come from the network,
// so reading them must never crash, every error text must leave the
// credential out, and a file read from an answer must name a path of one
// segment below the file store.
#include "AI/GeminiClient.h"
#include "AI/JSONHTTP.h"
#include "AI/QuilletClient.h"
#include "AI/QuilletError.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

const QString kCredential = QStringLiteral("sk-Zq9");
constexpr int kStatuses[] = {200, 201, 204, 400, 401, 404, 408, 429, 500, 502, 503, 0, 299, 300, 599, -1};

void mustNotHoldCredential(const QString &text)
{
    if (text.contains(kCredential))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int status = kStatuses[data[0] % (sizeof kStatuses / sizeof kStatuses[0])];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QJsonObject object = frondel::QuilletClient::objectOf(body);

    try {
        frondel::QuilletClient::check(status, object, body, kCredential);
    } catch (const frondel::QuilletError &e) {
        mustNotHoldCredential(e.description());
    }

    try {
        const frondel::GeminiClient::Answer answer = frondel::GeminiClient::result(object, kCredential);
        if (answer.inputTokens < 0 || answer.outputTokens < 0 || answer.text.trimmed().isEmpty())
            std::abort();
    } catch (const frondel::GeminiClient::Failure &f) {
        mustNotHoldCredential(f.description());
    }

    if (const auto file = frondel::GeminiClient::fileOf(object)) {
        const auto path = frondel::GeminiClient::filePath(file->name);
        const QLatin1String prefix("ai/gemini/files/");
        if (!path || !path->startsWith(prefix) || path->mid(prefix.size()).contains(QLatin1Char('/'))
            || path->size() == prefix.size())
            std::abort();
    }

    const QString uploadMessage = frondel::JSONHTTP::Reply{status, body}.errorMessage();
    (void)uploadMessage;
    return 0;
}
