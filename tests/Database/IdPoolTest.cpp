// The id pool: equal ids come back as one string from any thread, and the
// pool lets go of the ids nobody else holds.
#include "Database/IdPool.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <thread>
#include <vector>

using namespace frondel;

namespace {

QString idNumber(int i) { return QStringLiteral("%1-POOL").arg(i, 8, 10, QLatin1Char('0')); }

TEST(IdPool, EqualIdsComeBackAsOneStringHoweverTheyAreAsked)
{
    const QString fromText = IdPool::shared(QString::fromLatin1("A1B2C3D4-0000-4000-8000-00000000000F"));
    const QString fromBytes = IdPool::shared(QByteArrayView("A1B2C3D4-0000-4000-8000-00000000000F"));
    const QString other = IdPool::shared(QByteArrayView("A1B2C3D4-0000-4000-8000-00000000000E"));
    EXPECT_TRUE(fromBytes.isSharedWith(fromText));
    EXPECT_EQ(fromBytes, QStringLiteral("A1B2C3D4-0000-4000-8000-00000000000F"));
    EXPECT_FALSE(other.isSharedWith(fromText));
    // Not UTF-8 alone: a non-ASCII id round-trips too.
    const QString accented = IdPool::shared(QString::fromUtf8("clip-\xc3\xa9t\xc3\xa9"));
    EXPECT_TRUE(IdPool::shared(QByteArrayView("clip-\xc3\xa9t\xc3\xa9")).isSharedWith(accented));
}

// Ids asked for by their bytes are looked up without a string of their own;
// one new to the pool is kept as a string that owns its characters, so it
// stays right after the bytes it came from are gone.
TEST(IdPool, AnIdFirstAskedForByItsBytesOutlivesThem)
{
    const struct
    {
        const char *label;
        QByteArray id;
    } cases[] = {
        {"a UUID", "B0B0B0B0-1111-4000-8000-0000000000AA"},
        {"longer than a UUID", QByteArray(90, 'K') + "-OUTLIVES"},
        {"not ASCII", "outlives-\xc3\xa9t\xc3\xa9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString expected = QString::fromUtf8(c.id);
        QString kept;
        {
            QByteArray bytes = c.id;
            kept = IdPool::shared(QByteArrayView(bytes));
            bytes.fill('Z');
            // Whatever reuses the stack and the heap meanwhile.
            IdPool::shared(QByteArrayView("ZZZZZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZZZZZZZZZ"));
        }
        EXPECT_EQ(kept, expected);
        EXPECT_TRUE(IdPool::shared(expected).isSharedWith(kept));
        EXPECT_TRUE(IdPool::shared(QByteArrayView(c.id)).isSharedWith(kept));
    }
}

TEST(IdPool, SweepsOutIdsNobodyElseHolds)
{
    IdPool::sweep();
    const qsizetype before = IdPool::size();
    QStringList held;
    for (int i = 0; i < 300; ++i) {
        const QString id = IdPool::shared(idNumber(i));
        if (i % 3 == 0)
            held.append(id);
    }
    EXPECT_EQ(IdPool::size(), before + 300);
    IdPool::sweep();
    EXPECT_EQ(IdPool::size(), before + 100) << "only the held ids stay";
    for (int i = 0; i < 300; i += 3)
        EXPECT_TRUE(IdPool::shared(idNumber(i)).isSharedWith(held[i / 3])) << "a held id is still the pool's";

    // Without being asked, a pool fed ids that nobody keeps stays bounded.
    for (int i = 1000; i < 120000; ++i)
        IdPool::shared(idNumber(i));
    EXPECT_LT(IdPool::size(), before + 100 + 40000);
}

TEST(IdPool, ThreadsAskingForTheSameIdsGetTheSameStrings)
{
    constexpr int kThreads = 4;
    constexpr int kIds = 5000;
    std::vector<QStringList> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &got]() {
            // Each thread walks the ids from another starting point.
            for (int n = 0; n < kIds; ++n)
                got[size_t(t)].append(IdPool::shared(idNumber(500000 + (n + t * 1237) % kIds)));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t) {
        for (int n = 0; n < kIds; ++n) {
            const QString &mine = got[size_t(t)][n];
            const QString &first = got[0][(n + t * 1237) % kIds];
            ASSERT_EQ(mine, first);
            ASSERT_TRUE(mine.isSharedWith(first)) << mine.toStdString();
        }
    }
}

} // namespace
