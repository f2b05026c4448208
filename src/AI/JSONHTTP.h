#pragma once
// JSONHTTP: the one HTTP transport of the AI client, and the raw upload of
// a file's bytes to an address the proxy handed out.
//
// Every AI request of the process goes through one QNetworkAccessManager on
// the GUI thread. The transport:
//   - follows redirects only within the same origin (scheme, host, port), so
//     an answer cannot send a request, or its body, somewhere else;
//   - neither stores nor sends cookies, and caches nothing;
//   - reads at most kMaxAnswerBytes of an answer (after decompression):
//     a larger one is cut off and fails as `network`;
//   - decides by the HTTP status, not by Qt's error code (Qt reports 4xx and
//     5xx answers as errors too): an answer that arrived whole with a status
//     is a Reply whatever the status; a failure of the transport itself
//     (refused, closed, timed out, cut off mid-body) is QuilletError
//     Network, even when a status line had already arrived.
//
// GUI thread only.
#include "AI/QuilletCall.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace frondel::JSONHTTP {

constexpr qint64 kMaxAnswerBytes = qint64(32) * 1024 * 1024;

// An HTTP answer that arrived whole.
struct Reply
{
    int status = 0; // the HTTP status
    QByteArray body;

    // What to show for a failed upload: the body's "error"."message" when it
    // is text, else the body's first 300 bytes as UTF-8, else (those bytes
    // are not valid UTF-8) "no details". Every occurrence of a non-empty
    // `credential` becomes "[credential]" in the whole body before anything
    // is cut from it, so a cut can never leave part of it behind.
    QString errorMessage(const QString &credential) const;
};

// The process's manager, made on first use as a child of the application.
QNetworkAccessManager &manager();

// Sends `request` with `method` ("GET", "POST", "DELETE", …) and, when
// given, `body` as its body. The request's own transfer timeout applies.
// `done` gets the Reply, or QuilletError Network, on the GUI thread unless
// `context` (required) was destroyed first; destroying `context` also
// stops the request.
QuilletCall exchange(QNetworkRequest request, const QByteArray &method, const std::optional<QByteArray> &body,
                     QObject *context, std::function<void(Result<Reply>)> done);

// The raw upload: POSTs `bytes` as the whole body of `request`. The status
// is not inspected here; the caller decides. Fails only when no answer
// arrives (QuilletError Network).
QuilletCall upload(QNetworkRequest request, const QByteArray &bytes, QObject *context,
                   std::function<void(Result<Reply>)> done);

// The first `limit` bytes of `bytes` as UTF-8, or nullopt when they are not
// valid UTF-8 (a cut inside a multi-byte character included).
std::optional<QString> utf8Prefix(const QByteArray &bytes, qsizetype limit);

} // namespace frondel::JSONHTTP
