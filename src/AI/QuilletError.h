#pragma once
// QuilletError: every failure of a request to the Quillet proxy service.
//
// Callers branch on kind(): the tagging queue retries Network, and Provider
// and Http by their status (408, 429, 500 and above); MissingAddress and
// MissingCredential are configuration faults that no retry mends.
// description() is the text a person reads (it goes onto a clip's aiError
// and into usage rows). No description ever holds the credential: every
// text taken from an answer has it replaced by "[credential]" before the
// error is made.
#include "Support/Error.h"

#include <QString>

#include <exception>

namespace frondel {

class QuilletError : public Error
{
public:
    enum class Kind {
        Provider,          // the AI service behind the proxy refused or failed (status 502)
        Http,              // the proxy answered with another unsuccessful status
        Network,           // no usable answer: unreachable, refused address, timeout, cancelled, oversized
        MissingCredential, // no credential, or a credentials file others can read; nothing was sent
        MissingAddress,    // QUILLET_API is not set; nothing was sent
    };

    static QuilletError provider(int status, const QString &message);
    static QuilletError http(int status, const QString &message);
    // `reason` is the transport's own description ("Connection refused").
    static QuilletError network(const QString &reason);
    static QuilletError missingCredential(); // no credential anywhere
    static QuilletError credentialsFileExposed(); // a credentials file others could read, or no regular file
    static QuilletError missingAddress();
    // One error for a machine that lacks both: `address` is what reading the
    // address threw (MissingAddress, or Network for a refused one) and
    // `credential` what reading the credential threw (MissingCredential).
    // Its description names both, so the user mends them in one go.
    static QuilletError notSetUp(const QuilletError &address, const QuilletError &credential);

    Kind kind() const noexcept { return m_kind; }
    // Whether `error` is a QuilletError saying this machine lacks the
    // service's address or credential: nothing was sent, and trying again
    // cannot help until the user sets it.
    static bool needsSetUp(const std::exception_ptr &error);
    // The HTTP status (Provider: the service's own status when it gave one);
    // 0 for the other kinds.
    int status() const noexcept { return m_status; }
    // The message part of the description (for Network the transport's reason).
    const QString &message() const noexcept { return m_message; }

private:
    QuilletError(Kind kind, int status, QString message, QString description);

    Kind m_kind;
    int m_status;
    QString m_message;
};

} // namespace frondel
