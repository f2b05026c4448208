/*
 * Feeds a file's size and then its opening bytes to one OpenSSL SHA-256 context and returns the
 * digest as hex; any failure on the way leaves by exception, so no partial hash is returned.
 */
#include "Media/ContentHash.h"

#include "Support/FileSystemError.h"
#include "Support/RegularFile.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace frondel {

namespace {

struct DigestFreer
{
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

} // namespace

QString contentHash(const QString &path)
{
    using Kind = FileSystemError::Kind;
    // A FIFO, device or folder is refused before anything is read.
    const files::OpenedFile file = files::OpenedFile::open(path);
    const qint64 size = file.size();
    uchar sizeBytes[8];
    // Shifting fixes the byte order whatever the host's own: a size of 258 (0x0102) gives 02 01
    // and six zero bytes.
    for (int i = 0; i < 8; ++i)
        sizeBytes[i] = uchar((quint64(size) >> (8 * i)) & 0xff);

    QByteArray prefix(kContentHashPrefix, Qt::Uninitialized);
    qint64 have = 0;
    // One read() may return fewer bytes than asked, so reading goes on until the prefix is full or
    // the file ends.
    while (have < kContentHashPrefix) {
        const ssize_t n = ::read(file.descriptor(), prefix.data() + have, size_t(kContentHashPrefix - have));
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
    // Only `have` bytes go in, because after a shorter file the rest of `prefix` is uninitialised.
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(digest.get(), sizeBytes, sizeof sizeBytes) != 1
        || EVP_DigestUpdate(digest.get(), prefix.constData(), size_t(have)) != 1
        || EVP_DigestFinal_ex(digest.get(), out, &outSize) != 1)
        throw FileSystemError(Kind::Read, QStringLiteral("Couldn't compute the content hash of “%1”.").arg(path));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(outSize)).toHex());
}

} // namespace frondel
