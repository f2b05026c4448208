#pragma once
// QuilletAPI: where the Quillet proxy service is and who we are to it.
//
// The address comes from the environment variable QUILLET_API, read once
// per process on first use (later changes are not seen); no address is
// built in. Only https is accepted, or plain http to this computer
// (127.0.0.0/8, ::1, localhost) for a local test service.
//
// The credential comes from QUILLET_TOKEN, else from the file
// "credentials" in the application's config folder, and is read anew for
// every exchange or job. It lives only in memory: nothing here or in the
// client writes it anywhere or puts it in a message.
//
// GUI thread only (the once-per-process reading is not locked).
#include <QString>
#include <QUrl>

namespace frondel::QuilletAPI {

// The base address. Throws QuilletError MissingAddress when QUILLET_API is
// unset or empty, Network ("QUILLET_API must be an https address, or http
// on this computer") when it is not such a URL.
QUrl api();

// "frondel/<version> (<OS pretty name>)"; the version is the application's
// ("dev" when empty).
QString clientHeader();

// Whether a request may go to `url`: https with a host, or http to a
// loopback host.
bool isAllowedAddress(const QUrl &url);

// The path of the credentials file.
QString credentialsFilePath();

// The credential: QUILLET_TOKEN trimmed when not empty, else the trimmed
// content of the credentials file. The file counts only when it is a
// regular file (not a link) owned by this user that nobody else may read or
// write. Throws QuilletError MissingCredential when there is none or the
// file does not qualify.
QString credential();

// What a request needs, read together.
struct Access
{
    QUrl api;
    QString credential;
};

// The address and the credential, for a request about to be made: the one
// place that tells a person what to set up. Throws the error of api() or of
// credential() when one of them fails, and QuilletError::notSetUp naming
// both when both do.
Access access();

// Forgets the address read from the environment, so the next api() reads
// QUILLET_API again. For tests, which run many cases in one process.
void forgetAddressForTests();

} // namespace frondel::QuilletAPI
