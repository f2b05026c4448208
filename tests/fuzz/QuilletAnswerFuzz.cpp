// The answers of the Quillet proxy and of the upload address: bodies of any
// status, generation answers, upload answers. They come from the network,
// so reading them must never crash, every error text must leave the
// credential out, and a file read from an answer must name a path of one
// segment below the file store.
//
// Error texts quote only the first 200 (proxy) or 300 (upload) bytes of a
// body, so each body is also tried with the credential echoed across those
// cuts, at a position the input picks: no part of it may be left behind.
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

// Where the proxy's and the upload's error texts cut a raw body.
constexpr qsizetype kCuts[] = {200, 300};

// The body being read echoes the whole credential somewhere.
bool g_echoed = false;

// Whether `text` holds the credential, or, when the body echoed it, a piece
// of it at the text's end long enough to stand for it (where a cut leaves
// it; a body that never held it whole may end in such a piece of its own).
bool holdsCredential(const QString &text)
{
    if (text.contains(kCredential))
        return true;
    for (qsizetype n = 3; g_echoed && n < kCredential.size(); ++n) {
        if (text.endsWith(kCredential.left(n)))
            return true;
    }
    return false;
}

void mustNotHoldCredential(const QString &text)
{
    if (holdsCredential(text))
        std::abort();
}

void readAnswer(int status, const QByteArray &body);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int status = kStatuses[data[0] % (sizeof kStatuses / sizeof kStatuses[0])];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    readAnswer(status, body);

    // The body with the credential echoed so that a cut falls inside it.
    const QByteArray credential = kCredential.toUtf8();
    for (const qsizetype cut : kCuts) {
        const qsizetype inside = 1 + qsizetype(data[0] / 16) % (credential.size() - 1); // its bytes before the cut
        QByteArray echoed = body.left(cut - inside);
        if (echoed.size() < cut - inside)
            echoed.append(QByteArray(cut - inside - echoed.size(), 'x'));
        echoed += credential + body.mid(cut - inside);
        readAnswer(status, echoed);
    }
    return 0;
}

namespace {

void readAnswer(int status, const QByteArray &body)
{
    g_echoed = body.contains(kCredential.toUtf8());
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

    mustNotHoldCredential(frondel::JSONHTTP::Reply{status, body}.errorMessage(kCredential));
}

} // namespace
