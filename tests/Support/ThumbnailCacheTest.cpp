/*
 * Decodes thumbnail files on the work pool, caches them within a byte budget and delivers them on
 * the GUI thread. Most tests start decodes while PoolGate occupies the only pool thread, change
 * something (remove entries, destroy the context or the cache), then let the gate go and wait for
 * the callbacks to fill their Delivery records. The order matters: the change must come before the
 * gate opens, or the decode might already be finished. The gate and the thread count act on the
 * shared work pool, so each test has to restore them.
 */
#include "Support/ThumbnailCache.h"

#include "Harness/TestEnvironment.h"
#include "Support/WorkPool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel {
namespace {

// RGB32 takes four bytes a pixel, which the cost figures in the budget test build on.
QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Holds the work pool's only thread until released, so a decode started
// meanwhile provably waits there instead of running on the caller.
class PoolGate
{
public:
    // Returns only once the blocking task is running. Without that wait, work started by the test
    // could take the thread first.
    PoolGate()
    {
        m_previous = workPool().maxThreadCount();
        workPool().setMaxThreadCount(1);
        workPool().start([this] {
            m_started.release();
            m_open.acquire();
        });
        m_started.acquire();
    }
    // Opening must come first, since waiting for a task that is still blocked would never end. The
    // wait also covers decodes queued behind the gate, so their pool work is over when the scope
    // ends, though their callbacks may still be pending on the GUI thread.
    ~PoolGate()
    {
        open();
        workPool().waitForDone();
        workPool().setMaxThreadCount(m_previous);
    }
    // Can be called early and again by the destructor; the flag keeps it to one release.
    void open()
    {
        if (!m_opened) {
            m_opened = true;
            m_open.release();
        }
    }

private:
    int m_previous = 0;
    bool m_opened = false;
    // Both semaphores start at zero, so each acquire blocks until the other side releases.
    QSemaphore m_started;
    QSemaphore m_open;
};

// A failed decode delivers a null image, so arrived is needed to tell that from no call at all.
struct Delivery
{
    bool arrived = false;
    QImage image;
    QThread *thread = nullptr;
};

// The callback shares ownership of the record, so it stays valid for as long as the callback
// exists.
std::function<void(QImage)> recordInto(std::shared_ptr<Delivery> delivery)
{
    return [delivery](QImage image) {
        delivery->arrived = true;
        delivery->image = std::move(image);
        delivery->thread = QThread::currentThread();
    };
}

TEST(ThumbnailCache, KeepsWithinBudgetDroppingLeastRecentlyUsed)
{
    const QImage tile = solid(10, 10, Qt::red);
    // 10 x 10 pixels at 4 bytes make 400, so the budget below holds exactly three tiles.
    ASSERT_EQ(ThumbnailCache::cost(tile), 400);
    ThumbnailCache cache(3 * 400);
    cache.insert(tile, QStringLiteral("/lib/thumbnails/A.jpg"));
    cache.insert(tile, QStringLiteral("/lib/thumbnails/B.jpg"));
    cache.insert(tile, QStringLiteral("/lib/thumbnails/C.jpg"));
    EXPECT_EQ(cache.totalCost(), 1200);

    // Using A makes B the oldest, so D pushes B out.
    EXPECT_FALSE(cache.image(QStringLiteral("/lib/thumbnails/A.jpg")).isNull());
    cache.insert(tile, QStringLiteral("/lib/thumbnails/D.jpg"));
    // Looking an image up also marks it as used, so this helper refreshes each tile it finds, in
    // the order A to D.
    auto held = [&] {
        QString s;
        for (const char *name : {"A", "B", "C", "D"})
            if (!cache.image(QStringLiteral("/lib/thumbnails/%1.jpg").arg(QLatin1String(name))).isNull())
                s += QLatin1String(name);
        return s;
    };
    EXPECT_EQ(held(), QStringLiteral("ACD"));
    EXPECT_EQ(cache.totalCost(), 1200);

    // Replacing an entry replaces its cost.
    cache.insert(solid(5, 10, Qt::blue), QStringLiteral("/lib/thumbnails/A.jpg"));
    // The new A costs 5 x 10 x 4 = 200 in place of 400, so 1200 falls to 1000.
    EXPECT_EQ(cache.totalCost(), 1000);
    EXPECT_EQ(cache.image(QStringLiteral("/lib/thumbnails/A.jpg")).width(), 5);

    // An image larger than the whole budget is not kept, and evicts nothing
    // else.
    cache.insert(solid(40, 40, Qt::green), QStringLiteral("/lib/thumbnails/E.jpg"));
    // 40 x 40 x 4 = 6400 is above the budget of 1200. Making room for it would have emptied the
    // cache for nothing.
    EXPECT_TRUE(cache.image(QStringLiteral("/lib/thumbnails/E.jpg")).isNull());
    EXPECT_EQ(held(), QStringLiteral("ACD"));

    EXPECT_EQ(ThumbnailCache::shared().costLimit(), 256LL * 1024 * 1024);
}

TEST(ThumbnailCache, KeyedByAbsolutePathAndDroppedByPath)
{
    const QString dir = test::makeTempDir();
    ThumbnailCache cache;
    const QImage tile = solid(4, 4, Qt::red);
    // The path is normalised before it becomes a key, so the ".." form and the direct form name
    // one entry.
    cache.insert(tile, dir + QStringLiteral("/thumbnails/../thumbnails/A.jpg"));
    EXPECT_FALSE(cache.image(dir + QStringLiteral("/thumbnails/A.jpg")).isNull());

    // Relative paths are resolved against the current directory, which belongs to the whole
    // process and stays changed after this test.
    ASSERT_TRUE(QDir::setCurrent(dir));
    EXPECT_FALSE(cache.image(QStringLiteral("thumbnails/A.jpg")).isNull());
    cache.insert(tile, QStringLiteral("thumbnails/B.jpg"));
    EXPECT_FALSE(cache.image(dir + QStringLiteral("/thumbnails/B.jpg")).isNull());

    cache.remove(dir + QStringLiteral("/thumbnails/A.jpg"));
    EXPECT_TRUE(cache.image(dir + QStringLiteral("/thumbnails/A.jpg")).isNull());
    EXPECT_FALSE(cache.image(dir + QStringLiteral("/thumbnails/B.jpg")).isNull());
    cache.removeAll();
    EXPECT_TRUE(cache.image(dir + QStringLiteral("/thumbnails/B.jpg")).isNull());
    EXPECT_EQ(cache.totalCost(), 0);
}

TEST(ThumbnailCache, DecodesOffTheCallerAndDeliversOnTheGuiThread)
{
    const QString path = test::makeTempDir() + QStringLiteral("/A.jpg");
    ASSERT_TRUE(solid(64, 36, Qt::darkCyan).save(path, "JPEG"));
    const QString missing = test::makeTempDir() + QStringLiteral("/missing.jpg");
    const QString garbage = test::makeTempDir() + QStringLiteral("/garbage.jpg");
    ASSERT_TRUE(test::writeFile(garbage, "not a jpeg"));

    ThumbnailCache cache;
    QObject context;
    auto good = std::make_shared<Delivery>();
    auto absent = std::make_shared<Delivery>();
    auto broken = std::make_shared<Delivery>();
    {
        PoolGate gate;
        cache.decode(path, &context, recordInto(good));
        cache.decode(missing, &context, recordInto(absent));
        cache.decode(garbage, &context, recordInto(broken));
        // Nothing was read on this thread: the pool is still held.
        QCoreApplication::processEvents();
        // Events were processed just before, so a delivery already posted to this thread would
        // have shown up.
        EXPECT_FALSE(good->arrived);
        EXPECT_TRUE(cache.image(path).isNull());
    }
    ASSERT_TRUE(test::waitUntil([&] { return good->arrived && absent->arrived && broken->arrived; }));

    EXPECT_EQ(good->thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(good->image.size(), QSize(64, 36));
    EXPECT_EQ(cache.image(path).size(), QSize(64, 36));

    EXPECT_TRUE(absent->image.isNull());
    EXPECT_TRUE(broken->image.isNull());
    // Failures are reported to the caller but not remembered, so neither path gains an entry.
    EXPECT_TRUE(cache.image(missing).isNull());
    EXPECT_TRUE(cache.image(garbage).isNull());
}

// A decode may store its image only if its path has not been removed since the decode was
// requested; otherwise a picture of replaced content could return to the cache.
TEST(ThumbnailCache, DecodeThatRacesARemovalDoesNotCacheTheOldImage)
{
    const QString dir = test::makeTempDir();
    const QString a = dir + QStringLiteral("/A.jpg");
    const QString b = dir + QStringLiteral("/B.jpg");
    const QString c = dir + QStringLiteral("/C.jpg");
    for (const QString &p : {a, b, c})
        ASSERT_TRUE(solid(16, 16, Qt::red).save(p, "JPEG"));

    ThumbnailCache cache;
    QObject context;
    auto first = std::make_shared<Delivery>();
    auto second = std::make_shared<Delivery>();
    auto third = std::make_shared<Delivery>();
    {
        PoolGate gate;
        cache.decode(a, &context, recordInto(first));
        cache.decode(b, &context, recordInto(second));
        cache.decode(c, &context, recordInto(third));
        // The store rewrote A's file, and then the library closed while C
        // was still being read; B's decode began before the close too.
        cache.remove(a);
        // A is dropped by name, B and C only by this call, so both kinds of removal must reach
        // decodes still under way. The gate opens after this, so the files are read later than the
        // removal, yet these decodes still count as older.
        cache.removeAll();
    }
    ASSERT_TRUE(test::waitUntil([&] { return first->arrived && second->arrived && third->arrived; }));
    // Callers still get what was read; the cache keeps none of it.
    EXPECT_FALSE(first->image.isNull());
    EXPECT_TRUE(cache.image(a).isNull());
    EXPECT_TRUE(cache.image(b).isNull());
    EXPECT_TRUE(cache.image(c).isNull());

    // A decode that starts after the removal caches again.
    auto again = std::make_shared<Delivery>();
    // The removal affects only decodes requested before it; the path itself is not barred from the
    // cache.
    cache.decode(a, &context, recordInto(again));
    ASSERT_TRUE(test::waitUntil([&] { return again->arrived; }));
    EXPECT_FALSE(cache.image(a).isNull());
}

TEST(ThumbnailCache, DeadContextGetsNoCallButTheImageIsCached)
{
    const QString path = test::makeTempDir() + QStringLiteral("/A.jpg");
    ASSERT_TRUE(solid(8, 8, Qt::red).save(path, "JPEG"));
    ThumbnailCache cache;
    auto delivery = std::make_shared<Delivery>();
    {
        PoolGate gate;
        auto context = std::make_unique<QObject>();
        cache.decode(path, context.get(), recordInto(delivery));
        // The context dies while the decode is still queued, so the worker later finishes for a
        // receiver that no longer exists.
        context.reset();
    }
    // No callback will come, so the cache itself is polled. Events are then processed once more to
    // give a stray call the chance to show.
    ASSERT_TRUE(test::waitUntil([&] { return !cache.image(path).isNull(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivery->arrived);
}

TEST(ThumbnailCache, OutlivedByItsDecodes)
{
    const QString path = test::makeTempDir() + QStringLiteral("/A.jpg");
    ASSERT_TRUE(solid(8, 8, Qt::red).save(path, "JPEG"));
    QObject context;
    auto delivery = std::make_shared<Delivery>();
    {
        PoolGate gate;
        auto cache = std::make_unique<ThumbnailCache>();
        cache->decode(path, &context, recordInto(delivery));
        // The cache is destroyed with its decode still waiting for the thread. The decode must not
        // depend on the cache object, and the caller still gets its image.
        cache.reset();
    }
    ASSERT_TRUE(test::waitUntil([&] { return delivery->arrived; }));
    EXPECT_FALSE(delivery->image.isNull());
}

// A library folder is outside input: whatever stands at a thumbnail's name,
// its decode ends at once, on a pool thread that is free again afterwards,
// and only a regular file there is drawn.
TEST(ThumbnailCache, OnlyARegularFileAtTheThumbnailsNameIsDrawnAndNothingHoldsThePool)
{
    const QString dir = test::makeTempDir(QStringLiteral("thumbnails"));
    const QString good = dir + QStringLiteral("/good.jpg");
    ASSERT_TRUE(solid(32, 18, Qt::darkGreen).save(good, "JPEG"));
    const QString fifo = dir + QStringLiteral("/fifo.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linked = dir + QStringLiteral("/linked.jpg");
    // The link leads to a perfectly drawable image, so a null result can only come from refusing
    // the link.
    ASSERT_TRUE(QFile::link(good, linked));
    const QString zero = dir + QStringLiteral("/zero.jpg");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString folder = dir + QStringLiteral("/folder.jpg");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString huge = dir + QStringLiteral("/huge.jpg");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 64 << 20 is 67108864 bytes. Resizing sets the length without writing that much data.
        ASSERT_TRUE(file.resize(qint64(64) << 20)); // sparse, far above any thumbnail
    }

    const struct {
        QString path;
        bool drawn;
    } cases[] = {
        {good, true}, {fifo, false}, {linked, false}, {zero, false}, {folder, false}, {huge, false},
    };
    // One pool thread: a decode that blocked would keep every later one
    // from running.
    const int previous = workPool().maxThreadCount();
    workPool().setMaxThreadCount(1);
    ThumbnailCache cache;
    QObject context;
    std::vector<std::shared_ptr<Delivery>> deliveries;
    for (const auto &c : cases) {
        deliveries.push_back(std::make_shared<Delivery>());
        cache.decode(c.path, &context, recordInto(deliveries.back()));
    }
    auto last = std::make_shared<Delivery>();
    // Queued last on a single thread, this decode can run only after all the others have left it,
    // so its arrival shows that none of them blocked.
    cache.decode(good, &context, recordInto(last));
    // The result is kept instead of asserted at once, because a fatal check would return before
    // the pool is released and restored.
    const bool ended = test::waitUntil([&] { return last->arrived; }, 5000);
    // With O_NONBLOCK, opening a FIFO for writing fails at once if nobody reads it. If a reader is
    // stuck there, the open succeeds and wakes it, and closing then gives it end of file.
    if (!ended) {
        // Lets a reader the FIFO holds go, so the pool can wind down.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    workPool().waitForDone();
    // The thread count is restored before the fatal check below, so a failure here does not leave
    // later tests with one thread.
    workPool().setMaxThreadCount(previous);
    ASSERT_TRUE(ended) << "a decode held the pool";

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path.toStdString());
        ASSERT_TRUE(test::waitUntil([&] { return deliveries[i]->arrived; }));
        // Each refused path still gets its callback, with a null image, and leaves no cache entry.
        // Only good.jpg is both drawn and kept.
        EXPECT_EQ(!deliveries[i]->image.isNull(), cases[i].drawn);
        EXPECT_EQ(!cache.image(cases[i].path).isNull(), cases[i].drawn);
    }
}

} // namespace
} // namespace frondel
