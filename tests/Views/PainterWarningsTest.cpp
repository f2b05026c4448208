/*
 * Qt's painter warnings are provoked on purpose by opening two painters on one image, and the
 * collector must return exactly those. take() hands over what has gathered and empties it, so each
 * check starts clean once the one before has taken its messages. The same painting runs on the GUI
 * thread and on a pool thread, and a table then tests the message filter by itself.
 */
#include "Harness/PainterWarnings.h"
#include "Harness/TestEnvironment.h"

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace frondel {
namespace {

// Two painters on one image: Qt's own warnings, as a view that paints into
// a device another painter holds provokes them.
void paintTwice()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter first(&image);
    // The constructor calls begin(), which fails while the first painter is active. That is the
    // first warning; the painter stays inactive, so translate() gives the second.
    QPainter second(&image);
    second.translate(1, 1);
}

TEST(PainterWarningsTest, QtsPainterWarningsAreCaughtFromAnyThread)
{
    // Messages left by earlier tests in the process are dropped, or they would count as this
    // test's own.
    test::PainterWarnings::take();
    paintTwice();
    const QStringList onGuiThread = test::PainterWarnings::take();
    EXPECT_EQ(test::lines(onGuiThread),
              test::lines({QStringLiteral("QPainter::begin: A paint device can only be painted by one painter at a time."),
                           QStringLiteral("QPainter::translate: Painter not active")}));

    QThreadPool pool;
    pool.start(&paintTwice);
    // Without this wait the messages could be taken before the pool thread has painted.
    pool.waitForDone();
    EXPECT_EQ(test::lines(test::PainterWarnings::take()), test::lines(onGuiThread)) << "on a pool thread";

    // Other warnings are left to the tests that expect them.
    qWarning("QObject::connect: No such signal");
    qWarning("Painted nothing, as asked");
    EXPECT_TRUE(test::PainterWarnings::take().isEmpty());
}

TEST(PainterWarningsTest, TellsPainterWarningsFromOthers)
{
    // The class name alone doesn't decide: two QWidget messages about painting count and the one
    // about sizes doesn't. A mention of QPainter in the middle of a text isn't enough either, as
    // the last row shows.
    const struct
    {
        const char *message;
        bool painter;
    } cases[] = {
        {"QPainter::begin: A paint device can only be painted by one painter at a time.", true},
        {"QPainter::translate: Painter not active", true},
        {"QPainterPath::arcTo: Adding point with invalid coordinates, ignoring call", true},
        {"QPaintDevice: Cannot destroy paint device that is being painted", true},
        {"QWidget::repaint: Recursive repaint detected", true},
        {"QWidget::paintEngine: Should no longer be called", true},
        {"QWidget::setMinimumSize: (/QWidget) Negative sizes (-1,-1) are not possible", false},
        {"QObject::connect: No such signal", false},
        {"Couldn't open the clip: QPainter is not the reason", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::PainterWarnings::isPainterWarning(QString::fromLatin1(c.message)), c.painter) << c.message;
}

} // namespace
} // namespace frondel
