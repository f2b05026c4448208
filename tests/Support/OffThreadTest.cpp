#include "Support/OffThread.h"

#include "Harness/TestEnvironment.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace frondel;

namespace {

TEST(OffThread, ResultsAndErrorsArriveOnTheGuiThread)
{
    QThreadPool pool;
    QObject context;
    std::atomic<bool> workedOffGuiThread{false};
    std::optional<int> value;
    std::optional<QString> error;
    bool onGuiThread = true;

    runOffThread<int>(
        pool, &context,
        [&] {
            workedOffGuiThread = QThread::currentThread() != qApp->thread();
            return 42;
        },
        [&](Result<int> r) {
            onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
            value = r.get();
        });
    runOffThread<int>(
        pool, &context, []() -> int { throw std::runtime_error("no luck"); },
        [&](Result<int> r) {
            onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
            try {
                r.get();
            } catch (const std::runtime_error &e) {
                error = QString::fromUtf8(e.what());
            }
        });
    ASSERT_TRUE(test::waitUntil([&] { return value && error; }));
    EXPECT_EQ(*value, 42);
    EXPECT_EQ(*error, QStringLiteral("no luck"));
    EXPECT_TRUE(workedOffGuiThread);
    EXPECT_TRUE(onGuiThread);
}

// Each of kTasks pieces of work (answering its number) is handed out for a
// context of its own by `handOut`, and every odd context dies while the work
// is under way. What reached the contexts, and where.
struct Deliveries
{
    int finished = 0;
    std::vector<int> delivered;
    bool onGuiThread = true;
};
constexpr int kTasks = 400;
using HandOut =
    std::function<void(QThreadPool &, QObject *, std::function<int()> work, std::function<void(int)> deliver)>;

Deliveries deliveriesToDyingContexts(const HandOut &handOut)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::vector<std::unique_ptr<QObject>> contexts;
    for (int i = 0; i < kTasks; ++i)
        contexts.push_back(std::make_unique<QObject>());

    std::atomic<int> finished{0};
    Deliveries out;
    for (int i = 0; i < kTasks; ++i) {
        handOut(
            pool, contexts[size_t(i)].get(),
            [i, &finished] {
                QThread::usleep(unsigned(i % 7) * 20);
                ++finished;
                return i;
            },
            [&out](int i) {
                out.onGuiThread = out.onGuiThread && QThread::currentThread() == qApp->thread();
                out.delivered.push_back(i);
            });
    }
    for (int i = 1; i < kTasks; i += 2) {
        contexts[size_t(i)].reset();
        if (i % 16 == 1)
            QThread::usleep(50);
    }
    pool.waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    out.finished = finished.load();
    return out;
}

// Contexts die on the GUI thread while their workers finish: the workers
// must not touch them (a worker that checked its context and then posted to
// it crashed or hung now and then, when the context died in between), and
// only the live ones get their answers, on the GUI thread. The same for a
// pool task's result (runOffThread) and for a future's (thenOnGuiThread).
TEST(OffThread, ContextsDyingWhileTheirWorkFinishesGetNothingAndBreakNothing)
{
    struct Case
    {
        const char *name;
        HandOut handOut;
    };
    const Case cases[] = {
        {"a pool task's result",
         [](QThreadPool &pool, QObject *context, std::function<int()> work, std::function<void(int)> deliver) {
             runOffThread<int>(pool, context, std::move(work),
                               [deliver = std::move(deliver)](Result<int> r) { deliver(r.get()); });
         }},
        {"a future's answer",
         [](QThreadPool &pool, QObject *context, std::function<int()> work, std::function<void(int)> deliver) {
             thenOnGuiThread(QtConcurrent::run(&pool, std::move(work)), context, std::move(deliver));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Deliveries got = deliveriesToDyingContexts(c.handOut);
        EXPECT_EQ(got.finished, kTasks);
        ASSERT_EQ(got.delivered.size(), size_t(kTasks / 2));
        for (const int i : got.delivered)
            EXPECT_EQ(i % 2, 0) << "an answer reached a destroyed context: " << i;
        EXPECT_TRUE(got.onGuiThread);
    }
}

// A shared result whose callback lets go of it (a build that came after its
// library closed, a plan for a list that changed) is freed on the pool, not
// on the GUI thread where it arrived; one the callback keeps lives on with it.
TEST(OffThread, ASharedResultTheCallbackDropsIsFreedOnThePool)
{
    struct Freed
    {
        std::atomic<bool> done{false};
        std::atomic<bool> onGuiThread{false};
    };
    struct Big
    {
        std::shared_ptr<Freed> freed;
        ~Big()
        {
            freed->onGuiThread = QThread::currentThread() == qApp->thread();
            freed->done = true;
        }
    };
    const auto made = [](std::shared_ptr<Freed> freed) {
        auto big = std::make_shared<Big>();
        big->freed = std::move(freed);
        return big;
    };
    QObject context;
    auto dropped = std::make_shared<Freed>();
    auto kept = std::make_shared<Freed>();
    std::shared_ptr<Big> keeper;
    bool delivered = false;
    runOffThread<std::shared_ptr<Big>>(
        workPool(), &context, [made, dropped]() { return made(dropped); },
        [&](Result<std::shared_ptr<Big>> r) {
            delivered = r.get() != nullptr; // looked at, then let go
        });
    runOffThread<std::shared_ptr<Big>>(
        workPool(), &context, [made, kept]() { return made(kept); },
        [&](Result<std::shared_ptr<Big>> r) { keeper = std::move(r).get(); });
    ASSERT_TRUE(test::waitUntil([&]() { return dropped->done && keeper; }));
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(dropped->onGuiThread) << "the dropped result was freed on the GUI thread";
    workPool().waitForDone();
    EXPECT_FALSE(kept->done);
    keeper.reset();
    EXPECT_TRUE(kept->done);
}

// Whichever holder lets go last, on the GUI thread or on the pool, the
// value is freed on a pool thread, once.
TEST(OffThread, ASharedValueIsFreedOnThePoolByItsLastHolder)
{
    struct Tracked
    {
        std::shared_ptr<std::atomic<int>> frees;
        std::shared_ptr<std::atomic<Qt::HANDLE>> freedOn;
        Tracked(std::shared_ptr<std::atomic<int>> f, std::shared_ptr<std::atomic<Qt::HANDLE>> on)
            : frees(std::move(f)), freedOn(std::move(on))
        {
        }
        Tracked(Tracked &&other) noexcept = default;
        ~Tracked()
        {
            if (frees) {
                ++*frees;
                freedOn->store(QThread::currentThreadId());
            }
        }
    };
    for (const bool lastOnThePool : {false, true}) {
        SCOPED_TRACE(lastOnThePool ? "the pool lets go last" : "the GUI thread lets go last");
        auto frees = std::make_shared<std::atomic<int>>(0);
        auto freedOn = std::make_shared<std::atomic<Qt::HANDLE>>(nullptr);
        std::shared_ptr<const Tracked> held = sharedFreedOnPool(Tracked(frees, freedOn));
        std::promise<void> poolLetGo;
        std::shared_ptr<const Tracked> poolShare = held;
        workPool().start([share = std::move(poolShare), &poolLetGo]() mutable {
            share.reset();
            poolLetGo.set_value();
        });
        if (lastOnThePool) {
            held.reset();
            poolLetGo.get_future().wait();
        } else {
            poolLetGo.get_future().wait();
            held.reset();
        }
        workPool().waitForDone();
        EXPECT_EQ(frees->load(), 1);
        EXPECT_NE(freedOn->load(), QThread::currentThreadId());
    }
}

} // namespace

// Qt's raster painting splits a large fill into tasks on the global pool and
// waits for them on the painting thread. Work of ours that keeps every
// thread of its pool busy (a library's reads and builds at a close or a
// switch) must never hold a paint up until it ends.
TEST(OffThread, APaintNeverWaitsForWorkThatHoldsEveryThreadOfThePool)
{
    QThreadPool &pool = workPool();
    const int threads = pool.maxThreadCount();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    QObject context;
    for (int i = 0; i < threads; ++i) {
        runOffThread<int>(
            pool, &context,
            [&started, released] {
                ++started;
                released.wait();
                return 0;
            },
            [](Result<int>) {});
    }
    ASSERT_TRUE(test::waitUntil([&] { return started == threads; }));

    std::atomic<bool> letGo{false};
    std::thread releaser([&]() {
        QThread::msleep(1500);
        letGo = true;
        release.set_value();
    });
    QImage picture(2400, 1600, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(picture.rect(), QColor(30, 30, 30));
        painter.setBrush(QColor(200, 120, 40, 180));
        painter.drawRoundedRect(QRectF(10, 10, 2380, 1580), 40, 40);
    }
    EXPECT_FALSE(letGo) << "the paint waited for the work";
    releaser.join();
    pool.waitForDone();
    EXPECT_EQ(picture.pixelColor(1200, 800).red(), (200 * 180 + 30 * 75) / 255);
}
