/*
 * Checks contentHash against an independent computation and one fixed digest, then checks the
 * errors it throws. The helpers build the expected value and repeatable test bytes in memory,
 * while the tests write files into a fresh temporary folder and hash them by path. The two tests
 * share no state, so they can run in any order.
 */
#include "Media/ContentHash.h"

#include "Harness/TestEnvironment.h"
#include "Support/FileSystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace frondel;
using namespace frondel::test;

namespace {

// The hash computed independently: size as 8 little-endian bytes, then the
// first MiB.
QString expectedHash(const QByteArray &content)
{
    QByteArray size(8, '\0');
    qToLittleEndian<qint64>(content.size(), size.data());
    // Shorter content is taken whole: "hello" is hashed as 8 + 5 = 13 bytes.
    return QString::fromLatin1(
        QCryptographicHash::hash(size + content.left(1 << 20), QCryptographicHash::Sha256).toHex());
}

// The i / 4096 term shifts each 4096-byte block by one: with seed 'a' (97), byte 0 is 97 and byte
// 4096 is 98. Without it all blocks would be equal, and a read of the wrong block could go
// unnoticed.
QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 31 + i / 4096);
    return bytes;
}

} // namespace

TEST(ContentHash, CoversTheSizeAndTheFirstMebibyteOnly)
{
    const QString dir = makeTempDir(QStringLiteral("hash"));
    const QByteArray big = pattern((1 << 20) + 5000, 'a');
    QByteArray tailDiffers = big;
    // Offset 1048586 lies past the first 1048576 bytes, so the hash must not see this change.
    tailDiffers[(1 << 20) + 10] = char(tailDiffers[(1 << 20) + 10] + 1);
    const QByteArray longer = big + QByteArrayLiteral("x");

    ASSERT_TRUE(writeFile(dir + QStringLiteral("/empty"), QByteArray()));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/small"), QByteArrayLiteral("hello")));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/big"), big));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/tail"), tailDiffers));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/longer"), longer));

    // The empty file: SHA-256 of eight zero bytes.
    EXPECT_EQ(contentHash(dir + QStringLiteral("/empty")),
              QStringLiteral("af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc"));
    EXPECT_EQ(contentHash(dir + QStringLiteral("/small")), expectedHash("hello"));
    EXPECT_EQ(contentHash(dir + QStringLiteral("/big")), expectedHash(big));
    // Equal size, equal first MiB: the same hash, however the rest differs.
    EXPECT_EQ(contentHash(dir + QStringLiteral("/tail")), contentHash(dir + QStringLiteral("/big")));
    // One byte longer: the size alone changes it.
    EXPECT_NE(contentHash(dir + QStringLiteral("/longer")), contentHash(dir + QStringLiteral("/big")));
    // 32 digest bytes make 64 hex digits.
    EXPECT_EQ(contentHash(dir + QStringLiteral("/longer")).size(), 64);
}

TEST(ContentHash, RefusesMissingFilesFoldersAndFifosWithoutBlocking)
{
    const QString dir = makeTempDir(QStringLiteral("hash-bad"));
    const QString fifo = dir + QStringLiteral("/pipe.mp4");
    // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QList<QPair<QString, FileSystemError::Kind>> cases{
        {dir + QStringLiteral("/missing.mp4"), FileSystemError::Kind::Open},
        {dir, FileSystemError::Kind::NotRegularFile},
        {fifo, FileSystemError::Kind::NotRegularFile},
    };
    for (const auto &[path, kind] : cases) {
        try {
            contentHash(path);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "hashed " << path.toStdString();
        } catch (const FileSystemError &e) {
            EXPECT_EQ(e.kind(), kind) << path.toStdString();
            EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
        }
    }
}
