#include "Media/QuickTimeBoxes.h"

#include "Harness/TestEnvironment.h"
#include "Support/FileSystemError.h"
#include "Harness/MediaFixtures.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;
using quicktime::MovieHeaderError;

namespace {

quint32 be32(const QByteArray &b, qint64 at)
{
    return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 | quint32(uchar(b[at + 2])) << 8
        | quint32(uchar(b[at + 3]));
}

QByteArray be32Bytes(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// Offset of the top-level box of that type (32-bit sizes), -1 when absent.
qint64 topLevelBox(const QByteArray &b, const char *type)
{
    qint64 at = 0;
    while (at + 8 <= b.size()) {
        if (b.mid(at + 4, 4) == type)
            return at;
        const quint32 size = be32(b, at);
        if (size < 8)
            return -1;
        at += size;
    }
    return -1;
}

QString tracksText(const QString &path)
{
    QStringList parts;
    for (const quicktime::TrackHeader &t : quicktime::readTracks(path)) {
        const QByteArray handler = be32Bytes(t.handler);
        parts << QStringLiteral("%1:%2:%3").arg(t.trackId).arg(QString::fromLatin1(handler)).arg(t.isEnabled() ? 1 : 0);
    }
    return parts.join(u' ');
}

std::optional<MovieHeaderError::Kind> refusal(const QString &path)
{
    try {
        quicktime::readTracks(path);
        return std::nullopt;
    } catch (const MovieHeaderError &e) {
        return e.kind();
    }
}

class QuickTimeBoxesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = makeTempDir(QStringLiteral("boxes"));
        m_movie = m_dir + QStringLiteral("/base.mov");
        ASSERT_TRUE(makeMultiTrackMovie(m_movie, {{2, true}, {4, false}}));
        m_bytes = readAll(m_movie);
    }
    QString variant(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    QString m_dir;
    QString m_movie;
    QByteArray m_bytes;
};

} // namespace

TEST_F(QuickTimeBoxesTest, FindsTheMovieHeaderAtEitherEndAndWith64BitSizes)
{
    const QString expected = QStringLiteral("1:vide:1 2:soun:1 3:soun:0");
    EXPECT_EQ(tracksText(m_movie), expected);

    // The muxer writes moov last; faststart moves it to the front.
    const QString front = m_dir + QStringLiteral("/front.mov");
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-i"), m_movie, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"),
                           QStringLiteral("copy"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), front}));
    ASSERT_LT(topLevelBox(readAll(front), "moov"), topLevelBox(readAll(front), "mdat"));
    // -c copy re-marks the first audio track; compare IDs and handlers only.
    EXPECT_EQ(tracksText(front).left(14), expected.left(14));

    // A 64-bit moov header (size 1, then the real size) and a trailing
    // 64-bit "free" box: nothing moves, so the media offsets stay valid.
    const qint64 moov = topLevelBox(m_bytes, "moov");
    ASSERT_GT(moov, 0);
    const quint32 moovSize = be32(m_bytes, moov);
    QByteArray wide = m_bytes.left(moov) + be32Bytes(1) + QByteArrayLiteral("moov") + be32Bytes(0)
        + be32Bytes(moovSize + 8) + m_bytes.mid(moov + 8);
    wide += be32Bytes(1) + QByteArrayLiteral("free") + be32Bytes(0) + be32Bytes(24) + QByteArray(8, '\0');
    const QString widePath = variant(QStringLiteral("wide.mov"), wide);
    EXPECT_EQ(tracksText(widePath), expected);

    // And the flags can be changed there, with only those bytes written.
    EXPECT_EQ(quicktime::setEnabledTracks(widePath, quicktime::kSoundHandler, 3), 2);
    EXPECT_EQ(tracksText(widePath), QStringLiteral("1:vide:1 2:soun:0 3:soun:1"));
    const QByteArray after = readAll(widePath);
    int changed = 0;
    for (qsizetype i = 0; i < wide.size(); ++i)
        changed += wide[i] != after[i];
    EXPECT_EQ(after.size(), wide.size());
    EXPECT_EQ(changed, 2);
    // Nothing to change: nothing written.
    EXPECT_EQ(quicktime::setEnabledTracks(widePath, quicktime::kSoundHandler, 3), 0);
}

TEST_F(QuickTimeBoxesTest, RefusesHeadersItCannotEditSafely)
{
    const qint64 moov = topLevelBox(m_bytes, "moov");
    ASSERT_GT(moov, 0);
    // The first child of moov is mvhd; renaming it plants the box kind.
    ASSERT_EQ(m_bytes.mid(moov + 12, 4), QByteArrayLiteral("mvhd"));
    const auto renamedFirstChild = [&](const char *type) {
        QByteArray b = m_bytes;
        b.replace(moov + 12, 4, QByteArray(type));
        return b;
    };
    QByteArray tooLong = m_bytes;
    tooLong.replace(moov, 4, be32Bytes(be32(m_bytes, moov) + 1000));
    QByteArray badChild = m_bytes;
    badChild.replace(moov + 8, 4, be32Bytes(0x7fffffff));

    struct Case
    {
        QString name;
        QByteArray bytes;
        std::optional<MovieHeaderError::Kind> kind;
    };
    const QList<Case> cases{
        {QStringLiteral("cmov.mov"), renamedFirstChild("cmov"), MovieHeaderError::Kind::Compressed},
        {QStringLiteral("mvex.mov"), renamedFirstChild("mvex"), MovieHeaderError::Kind::Fragmented},
        {QStringLiteral("moof.mov"), m_bytes + be32Bytes(8) + QByteArrayLiteral("moof"), MovieHeaderError::Kind::Fragmented},
        {QStringLiteral("no-moov.mov"), m_bytes.left(moov), MovieHeaderError::Kind::NoMovieHeader},
        {QStringLiteral("cut.mov"), m_bytes.left(moov + 100), MovieHeaderError::Kind::Malformed},
        {QStringLiteral("too-long.mov"), tooLong, MovieHeaderError::Kind::Malformed},
        {QStringLiteral("bad-child.mov"), badChild, MovieHeaderError::Kind::Malformed},
        {QStringLiteral("empty.mov"), QByteArray(), MovieHeaderError::Kind::NoMovieHeader},
    };
    for (const Case &c : cases) {
        const QString path = variant(c.name, c.bytes);
        EXPECT_EQ(refusal(path), c.kind) << c.name.toStdString();
        // A refused file is never written.
        EXPECT_ANY_THROW(quicktime::setEnabledTracks(path, quicktime::kSoundHandler, 3));
        EXPECT_EQ(readAll(path), c.bytes) << c.name.toStdString();
    }
}

TEST_F(QuickTimeBoxesTest, RefusesWhatIsNotARegularFile)
{
    EXPECT_THROW(quicktime::readTracks(m_dir), FileSystemError);
    EXPECT_THROW(quicktime::readTracks(m_dir + QStringLiteral("/missing.mov")), FileSystemError);
}
