/*
 * Works out the proxy's address and the credential from the environment or a private file, and
 * refuses either when it does not meet the rules. access() is the combined entry: it tries api()
 * and credential() independently, so that one failure does not hide the other. The address text is
 * kept after its first reading but checked again on each call, while the credential is looked up
 * afresh every time.
 */
#include "AI/QuilletAPI.h"

#include "AI/QuilletError.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QSysInfo>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel::QuilletAPI {

namespace {

// The credential file is a token, not a document: anything longer is not
// read past this.
constexpr qsizetype kMaxCredentialBytes = 64 * 1024;

// The environment's value as first seen; nullopt until then.
std::optional<QString> &remembered()
{
    // An unset variable is stored as an empty string, not nullopt, so a missing address is
    // remembered just like a present one.
    static std::optional<QString> value;
    return value;
}

QuilletError refusedAddress()
{
    return QuilletError::network(
        QStringLiteral("QUILLET_API must be an https address, or http on this computer"));
}

// The file's trimmed text; nullopt when there is no file. Throws when the
// file exists but does not qualify.
std::optional<QString> readCredentialsFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a link could point anywhere and its own mode says nothing.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the regular-file check then
    // rejects. Only a missing path means "no file"; other failures, such as ELOOP for a link, are
    // reported as an error.
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw QuilletError::credentialsFileExposed();
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    // Checks the opened descriptor rather than the path, so the file examined is the one read even
    // if the path is replaced meanwhile. Any group or other bit disqualifies it: mode 0600 passes,
    // 0640 does not.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw QuilletError::credentialsFileExposed();
    QByteArray bytes(kMaxCredentialBytes, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    // The buffer was allocated uninitialized, so the part that read() never filled must be cut off
    // before decoding.
    bytes.truncate(total);
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

QUrl api()
{
    std::optional<QString> &value = remembered();
    if (!value)
        value = qEnvironmentVariable("QUILLET_API");
    if (value->isEmpty())
        throw QuilletError::missingAddress();
    const QUrl url(*value, QUrl::StrictMode);
    if (!isAllowedAddress(url))
        throw refusedAddress();
    return url;
}

void forgetAddressForTests() { remembered().reset(); }

Access access()
{
    Access found;
    std::optional<QuilletError> address;
    std::optional<QuilletError> credentialProblem;
    try {
        found.api = api();
    } catch (const QuilletError &e) {
        // Kept rather than thrown, so the credential is still tried and both problems can be named
        // together.
        address = e;
    }
    try {
        found.credential = credential();
    } catch (const QuilletError &e) {
        credentialProblem = e;
    }
    if (address && credentialProblem)
        throw QuilletError::notSetUp(*address, *credentialProblem);
    if (address)
        throw *address;
    if (credentialProblem)
        throw *credentialProblem;
    return found;
}

bool isAllowedAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    // Parses literal IP addresses only and looks up no names, so over http any host name except
    // "localhost" gives a null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString clientHeader()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("dev");
    return QStringLiteral("frondel/") + version + QStringLiteral(" (") + QSysInfo::prettyProductName()
        + QStringLiteral(")");
}

QString credentialsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/credentials");
}

QString credential()
{
    // A value of nothing but spaces trims to empty and falls through to the file.
    const QString fromEnvironment = qEnvironmentVariable("QUILLET_TOKEN").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const std::optional<QString> fromFile = readCredentialsFile(credentialsFilePath());
    if (!fromFile || fromFile->isEmpty())
        throw QuilletError::missingCredential();
    return *fromFile;
}

} // namespace frondel::QuilletAPI
