#include "Harness/PainterWarnings.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace frondel::test::PainterWarnings {

namespace {

// How many of the recorded warnings a failure quotes; a flood repeats one.
constexpr qsizetype kQuoted = 5;

std::mutex g_mutex;
QStringList g_recorded;      // under g_mutex
qsizetype g_count = 0;       // under g_mutex: all recorded, quoted or not
QtMessageHandler g_previous = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && isPainterWarning(message)) {
        std::lock_guard lock(g_mutex);
        ++g_count;
        if (g_recorded.size() < kQuoted && !g_recorded.contains(message))
            g_recorded.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

struct Recorded
{
    QStringList messages;
    qsizetype count = 0;
};

Recorded takeAll()
{
    std::lock_guard lock(g_mutex);
    Recorded taken{std::exchange(g_recorded, {}), std::exchange(g_count, 0)};
    return taken;
}

class FailOnPainterWarnings final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        const Recorded recorded = takeAll();
        if (recorded.count == 0)
            return;
        // Work of an earlier test that ends late (a pool thread) is counted
        // here: with one test per process, as ctest runs them, there is none.
        ADD_FAILURE() << "Qt reported " << recorded.count << " painter warning(s) during the test:\n  "
                      << recorded.messages.join(QStringLiteral("\n  ")).toStdString();
    }
};

} // namespace

bool isPainterWarning(const QString &message)
{
    static const char *const prefixes[] = {
        "QPainter", "QPaintDevice", "QPaintEngine", "QWidget::repaint: Recursive repaint", "QWidget::paintEngine",
    };
    for (const char *prefix : prefixes) {
        if (message.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

void install()
{
    g_previous = qInstallMessageHandler(record);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailOnPainterWarnings);
}

QStringList take() { return takeAll().messages; }

bool reportLeftovers()
{
    const Recorded recorded = takeAll();
    if (recorded.count == 0)
        return false;
    fprintf(stderr, "Qt reported %lld painter warning(s) after the last test:\n  %s\n", qlonglong(recorded.count),
            qPrintable(recorded.messages.join(QStringLiteral("\n  "))));
    return true;
}

} // namespace frondel::test::PainterWarnings
