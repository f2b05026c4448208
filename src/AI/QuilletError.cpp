/*
 * Builds the errors for proxy requests and for missing configuration. Each factory fixes the kind,
 * the status and two texts: the bare message that code can reuse and the full description a person
 * reads. notSetUp() joins two finished errors into one, and needsSetUp() recognises the
 * configuration kinds from an exception pointer.
 */
#include "AI/QuilletError.h"

namespace frondel {

QuilletError::QuilletError(Kind kind, int status, QString message, QString description)
    : Error(std::move(description)), m_kind(kind), m_status(status), m_message(std::move(message))
{
}

QuilletError QuilletError::provider(int status, const QString &message)
{
    return QuilletError(Kind::Provider, status, message,
                        QStringLiteral("The AI service answered ") + QString::number(status) + QStringLiteral(": ") + message);
}

QuilletError QuilletError::http(int status, const QString &message)
{
    return QuilletError(Kind::Http, status, message, QStringLiteral("Quillet answered ") + QString::number(status) + QStringLiteral(": ") + message);
}

QuilletError QuilletError::network(const QString &reason)
{
    // message() keeps the bare reason, so QuilletClient::json() can redact it and build the error
    // anew without doubling the prefix.
    return QuilletError(Kind::Network, 0, reason, QStringLiteral("Quillet could not be reached: ") + reason);
}

namespace {

const QString kNoCredential = QStringLiteral(
    "No Quillet credential is set: put it in QUILLET_TOKEN or in the credentials file in Frondel's config folder.");
const QString kNoAddress = QStringLiteral("No Quillet address is set: put the service's https address in QUILLET_API.");
const QString kNoAddressNorCredential =
    QStringLiteral("No Quillet address or credential is set: put the service's https address in QUILLET_API, and the "
                   "credential in QUILLET_TOKEN or in the credentials file in Frondel's config folder.");

// `text` as a sentence of its own.
QString sentence(const QString &text)
{
    // Keeps a text that already ends in a full stop from getting a second one when notSetUp()
    // joins two.
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

} // namespace

QuilletError QuilletError::missingCredential()
{
    return QuilletError(Kind::MissingCredential, 0, kNoCredential, kNoCredential);
}

QuilletError QuilletError::credentialsFileExposed()
{
    const QString text = QStringLiteral("The Quillet credentials file must be readable by you alone (mode 0600).");
    return QuilletError(Kind::MissingCredential, 0, text, text);
}

bool QuilletError::needsSetUp(const std::exception_ptr &error)
{
    try {
        // Rethrowing a null pointer is undefined, so null skips the throw and the answer is false.
        if (error)
            std::rethrow_exception(error);
    } catch (const QuilletError &e) {
        return e.kind() == Kind::MissingAddress || e.kind() == Kind::MissingCredential;
    } catch (...) {
    }
    return false;
}

QuilletError QuilletError::missingAddress()
{
    return QuilletError(Kind::MissingAddress, 0, kNoAddress, kNoAddress);
}

QuilletError QuilletError::notSetUp(const QuilletError &address, const QuilletError &credential)
{
    // A refused address arrives as Network and becomes MissingCredential here, so needsSetUp() is
    // true for the joined error either way.
    const Kind kind = address.kind() == Kind::MissingAddress ? Kind::MissingAddress : Kind::MissingCredential;
    // The text is compared, not the kind: credentialsFileExposed() has the same kind, but its
    // advice about the file mode must survive. In that case the two descriptions are joined as two
    // sentences.
    const QString text = address.kind() == Kind::MissingAddress && credential.message() == kNoCredential
        ? kNoAddressNorCredential
        : sentence(address.description()) + QLatin1Char(' ') + sentence(credential.description());
    return QuilletError(kind, 0, text, text);
}

} // namespace frondel
