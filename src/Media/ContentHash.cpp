#include "Media/ContentHash.h"

#include "Support/FileSystemError.h"

#include <QByteArray>
#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel {

namespace {

struct DigestFreer
{
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd); // an error while closing a read-only file changes nothing
    }
};

} // namespace

QString contentHash(const QString &path)
{
    using Kind = FileSystemError::Kind;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer; it is refused below as not a regular file.
    FdCloser file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        throw FileSystemError::fromErrno(Kind::Open, QStringLiteral("Couldn't open"), path, errno);
    struct stat st;
    if (::fstat(file.fd, &st) != 0)
        throw FileSystemError::fromErrno(Kind::Read, QStringLiteral("Couldn't read the attributes of"), path, errno);
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(Kind::NotRegularFile, QStringLiteral("“%1” is not a regular file.").arg(path));

    const qint64 size = st.st_size;
    uchar sizeBytes[8];
    for (int i = 0; i < 8; ++i)
        sizeBytes[i] = uchar((quint64(size) >> (8 * i)) & 0xff);

    QByteArray prefix(kContentHashPrefix, Qt::Uninitialized);
    qint64 have = 0;
    while (have < kContentHashPrefix) {
        const ssize_t n = ::read(file.fd, prefix.data() + have, size_t(kContentHashPrefix - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(Kind::Read, QStringLiteral("Couldn't read"), path, errno);
        }
        if (n == 0)
            break;
        have += n;
    }

    std::unique_ptr<EVP_MD_CTX, DigestFreer> digest(EVP_MD_CTX_new());
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outSize = 0;
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(digest.get(), sizeBytes, sizeof sizeBytes) != 1
        || EVP_DigestUpdate(digest.get(), prefix.constData(), size_t(have)) != 1
        || EVP_DigestFinal_ex(digest.get(), out, &outSize) != 1)
        throw FileSystemError(Kind::Read, QStringLiteral("Couldn't compute the content hash of “%1”.").arg(path));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(outSize)).toHex());
}

} // namespace frondel
