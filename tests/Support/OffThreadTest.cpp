#include "Support/OffThread.h"

#include "Harness/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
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

// Contexts die on the GUI thread while their workers finish: the workers
// must not touch them (a worker that checked its context and then posted to
// it crashed or hung now and then, when the context died in between).
TEST(OffThread, ContextsDyingWhileTheirWorkFinishesGetNothingAndBreakNothing)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    constexpr int kTasks = 400;
    std::vector<std::unique_ptr<QObject>> contexts;
    for (int i = 0; i < kTasks; ++i)
        contexts.push_back(std::make_unique<QObject>());

    std::atomic<int> finished{0};
    std::vector<int> delivered;
    for (int i = 0; i < kTasks; ++i) {
        runOffThread<int>(
            pool, contexts[size_t(i)].get(),
            [i, &finished] {
                QThread::usleep(unsigned(i % 7) * 20);
                ++finished;
                return i;
            },
            [&delivered](Result<int> r) { delivered.push_back(r.get()); });
    }
    // Every odd context dies while the work is under way.
    for (int i = 1; i < kTasks; i += 2) {
        contexts[size_t(i)].reset();
        if (i % 16 == 1)
            QThread::usleep(50);
    }
    pool.waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(finished.load(), kTasks);
    ASSERT_EQ(delivered.size(), size_t(kTasks / 2));
    for (const int i : delivered)
        EXPECT_EQ(i % 2, 0) << "a result reached a destroyed context: " << i;
}

// The same for a future's answer (thenOnGuiThread): it reaches only the
// contexts still alive, on the GUI thread, and the pool threads that finish
// the futures never touch a context.
TEST(OffThread, FutureAnswersReachOnlyLiveContextsOnTheGuiThread)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    constexpr int kTasks = 400;
    std::vector<std::unique_ptr<QObject>> contexts;
    for (int i = 0; i < kTasks; ++i)
        contexts.push_back(std::make_unique<QObject>());

    std::vector<int> delivered;
    bool onGuiThread = true;
    for (int i = 0; i < kTasks; ++i) {
        thenOnGuiThread(QtConcurrent::run(&pool,
                                          [i] {
                                              QThread::usleep(unsigned(i % 7) * 20);
                                              return i;
                                          }),
                        contexts[size_t(i)].get(), [&delivered, &onGuiThread](int i) {
                            onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
                            delivered.push_back(i);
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

    ASSERT_EQ(delivered.size(), size_t(kTasks / 2));
    for (const int i : delivered)
        EXPECT_EQ(i % 2, 0) << "an answer reached a destroyed context: " << i;
    EXPECT_TRUE(onGuiThread);
}

} // namespace
