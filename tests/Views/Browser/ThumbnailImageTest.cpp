/*
 * Checks how a thumbnail view gets from a path to a picture: at once when the cache has it,
 * otherwise through a read that finishes later and reports with imageChanged. The files are small
 * and of one colour, so a single pixel tells which of them is shown. A version string passed with
 * the path lets a rewritten file be read again. Each wait runs the event loop until the signal
 * count is reached, so the spy is connected before the source is set.
 */
#include "Views/Browser/ThumbnailImage.h"

#include "Harness/TestEnvironment.h"
#include "Support/ThumbnailCache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

namespace frondel {
namespace {

class ThumbnailImageTest : public ::testing::Test
{
protected:
    // Writing an existing name again replaces the file. JPEG does not keep colours exactly, so the
    // tests ask for a channel above 200 rather than for an exact value.
    QString writeImage(const QString &name, const QColor &color)
    {
        QImage image(48, 27, QImage::Format_RGB32);
        image.fill(color);
        const QString path = QDir(folder).filePath(name);
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }
    // Samples the middle of the 48 by 27 picture, away from the edges.
    static int red(const QImage &image) { return QColor(image.pixel(24, 13)).red(); }
    static int blue(const QImage &image) { return QColor(image.pixel(24, 13)).blue(); }

    QString folder = test::makeTempDir(QStringLiteral("thumbs"));
    // Every test gets its own fixture object and so starts with an empty cache.
    ThumbnailCache cache;
};

TEST_F(ThumbnailImageTest, CachedPictureShowsAtOnce)
{
    const QString path = QDir(folder).filePath(QStringLiteral("A.jpg")); // no file: the cache answers
    QImage picture(48, 27, QImage::Format_RGB32);
    picture.fill(Qt::red);
    cache.insert(picture, path);
    ThumbnailImage view(cache);
    view.setSource(path, QStringLiteral("h|0"));
    // Checked without running the event loop, so a cached picture has to be taken inside
    // setSource() itself.
    EXPECT_EQ(view.state(), ThumbnailImage::State::Shown);
    EXPECT_GT(red(view.image()), 200);
}

TEST_F(ThumbnailImageTest, ReadsTheFileWhenNotCached)
{
    const QString path = writeImage(QStringLiteral("A.jpg"), Qt::red);
    ThumbnailImage view(cache);
    QSignalSpy changed(&view, &ThumbnailImage::imageChanged);
    view.setSource(path);
    EXPECT_EQ(view.state(), ThumbnailImage::State::Loading);
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() > 0; }));
    EXPECT_EQ(view.state(), ThumbnailImage::State::Shown);
    EXPECT_GT(red(view.image()), 200);
    // The read also fills the cache, so the next view of this path needs no file.
    EXPECT_FALSE(cache.image(path).isNull());
}

TEST_F(ThumbnailImageTest, UnreadableFileShowsTheFailedMark)
{
    ThumbnailImage view(cache);
    QSignalSpy changed(&view, &ThumbnailImage::imageChanged);
    const QString path = QDir(folder).filePath(QStringLiteral("missing.jpg"));
    view.setSource(path);
    // The signal comes for a failed read too; without it this wait would run into its timeout. The
    // failure leaves nothing in the cache.
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() > 0; }));
    EXPECT_EQ(view.state(), ThumbnailImage::State::Failed);
    EXPECT_TRUE(cache.image(path).isNull());
}

TEST_F(ThumbnailImageTest, NewVersionKeepsThePictureUntilTheNewOneArrives)
{
    const QString path = writeImage(QStringLiteral("A.jpg"), Qt::red);
    ThumbnailImage view(cache);
    QSignalSpy changed(&view, &ThumbnailImage::imageChanged);
    view.setSource(path, QStringLiteral("h|0"));
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() == 1; }));

    // Same version, entry still cached: no read at all.
    view.setSource(path, QStringLiteral("h|0"));
    EXPECT_EQ(changed.count(), 1);

    // The file was rewritten and its entry dropped; the epoch rose.
    writeImage(QStringLiteral("A.jpg"), Qt::blue);
    // With the old entry still there, the red picture could answer for the new version.
    cache.remove(path);
    view.setSource(path, QStringLiteral("h|1"));
    EXPECT_EQ(view.state(), ThumbnailImage::State::Shown); // never back to the spinner
    EXPECT_GT(red(view.image()), 200);
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() == 2; }));
    EXPECT_GT(blue(view.image()), 200);

    // A failed read after a picture leaves the picture.
    QFile::remove(path);
    // Both the file and its entry have to go, or the cache could still supply the blue picture.
    cache.remove(path);
    view.setSource(path, QStringLiteral("h|2"));
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() == 3; }));
    // The two answers differ on purpose: hasFailed() tells how the last read ended, while state()
    // tells what is on display.
    EXPECT_TRUE(view.hasFailed());
    EXPECT_EQ(view.state(), ThumbnailImage::State::Shown);
}

TEST_F(ThumbnailImageTest, LateResultOfAnotherFileIsDropped)
{
    const QString first = writeImage(QStringLiteral("A.jpg"), Qt::red);
    const QString second = writeImage(QStringLiteral("B.jpg"), Qt::blue);
    ThumbnailImage view(cache);
    QSignalSpy changed(&view, &ThumbnailImage::imageChanged);
    view.setSource(first);
    // The view now waits for B, so a result for A must be matched against the current path and
    // ignored, whichever read ends first.
    view.setSource(second); // before the first read ends
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() >= 1; }));
    // The condition is never true, so this runs the event loop for the full 100 ms. A stray result
    // would raise the count to 2.
    test::waitUntil([] { return false; }, 100); // let a late first result arrive
    EXPECT_EQ(changed.count(), 1);
    EXPECT_GT(blue(view.image()), 200);
}

} // namespace
} // namespace frondel
