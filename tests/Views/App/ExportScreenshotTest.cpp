// Getting clips out, on a real display for a person to check: pictures of
// the export panel with and without "Audio:" and of the export's progress,
// and (with FRONDEL_DRAG_SECONDS) a browser window with real clips and a
// highlight row to drag onto another program with xdotool. Skipped unless
// FRONDEL_SCREENSHOT_DIR names a folder; run under a real display with
//   FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb xvfb-run -a build/bin/views_tests --gtest_filter='ExportScreenshot*'
#include "Harness/AppTestFixture.h"
#include "Harness/MediaFixtures.h"
#include "Views/App/BrowserWindow.h"
#include "Views/App/ExportPanel.h"
#include "Views/App/WidgetPanels.h"
#include "Views/Common/HighlightDrag.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace frondel::test {
namespace {

// A highlight row stand-in: renders on press, drags after 4 px.
class HighlightRow final : public QLabel
{
public:
    HighlightRow(LibraryStore &store, HighlightEntry entry)
        : QLabel(QStringLiteral("  Highlight: ") + entry.highlight.name), m_store(store), m_entry(std::move(entry))
    {
        setWindowTitle(QStringLiteral("highlight"));
        resize(220, 60);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_press = event->position().toPoint();
        HighlightDrag::prepare(m_store, m_entry);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint moved = event->position().toPoint() - m_press;
        if (moved.x() * moved.x() + moved.y() * moved.y() >= 16)
            std::printf("highlight drag: %d\n", int(HighlightDrag::start(this, {m_entry}, m_store)));
    }

private:
    LibraryStore &m_store;
    const HighlightEntry m_entry;
    QPoint m_press;
};

class ExportScreenshot : public AppFixture
{
protected:
    void grabLater(const QString &file, int ms)
    {
        QTimer::singleShot(ms, [file]() {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal) {
                QApplication::primaryScreen()->grabWindow(0).save(file);
                modal->close();
            }
        });
    }
};

TEST_F(ExportScreenshot, PanelProgressAndDrags)
{
    const QString shots = qEnvironmentVariable("FRONDEL_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "FRONDEL_SCREENSHOT_DIR is not set";
    QDir().mkpath(shots);
    WidgetPanels widgetPanels;
    Panels::install(&widgetPanels);

    store->open(makeLibrary());
    const QString footage = makeTempDir(QStringLiteral("footage"));
    QStringList files;
    // Different sizes, so the import does not take them for duplicates.
    int width = 640;
    for (const char *name : {"beach-two-mics", "interview", "b-roll"}) {
        const QString path = footage + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".mp4");
        ASSERT_TRUE(makePlayerClip(path, 3.0, 2, QStringLiteral("%1x360").arg(width)));
        width += 16;
        files << path;
    }
    const QString monoPath = footage + QStringLiteral("/voice-over.mp4");
    ASSERT_TRUE(makePlayerClip(monoPath, 3.0, 1, QStringLiteral("640x360")));
    files << monoPath;
    store->importFiles(files, std::nullopt, false);
    ASSERT_TRUE(waitUntil([this]() { return !store->isJobRunning(); }, 120000));
    BrowserWindow *window = openWindow();
    window->resize(1100, 700);
    window->show();
    settle();

    QSet<QString> stereo, mono;
    const auto entries = store->resolveEntries([&]() {
        QSet<QString> ids;
        for (const QString &id : store->library()->database()->read(
                 [](Connection &c) { return c.prepare(QStringLiteral("SELECT id FROM mediaItem")).textSet(); }))
            ids.insert(id);
        return ids;
    }());
    for (const LibraryEntry &entry : entries)
        (entry.clip.audioChannels.value_or(0) > 1 ? stereo : mono).insert(entry.clip.id);
    ASSERT_FALSE(stereo.isEmpty());
    ASSERT_FALSE(mono.isEmpty());

    grabLater(shots + QStringLiteral("/export-panel-plain.png"), 1500);
    ExportPanel::present(*store, mono, window);
    grabLater(shots + QStringLiteral("/export-panel-audio.png"), 1500);
    ExportPanel::present(*store, stereo, window);

    // The progress bar while the export lingers on its finished record.
    const QString folder = makeTempDir(QStringLiteral("exported"));
    store->exportItems(stereo | mono, folder, LibraryStore::ExportAudio::Mix);
    ASSERT_TRUE(waitUntil([this]() {
        return store->importProgress() && store->importProgress()->done == store->importProgress()->total;
    }, 120000));
    settle();
    window->grab().save(shots + QStringLiteral("/export-progress.png"));
    std::printf("exported: %s\n", qPrintable(QDir(folder).entryList(QDir::Files).join(QStringLiteral(", "))));
    ASSERT_TRUE(waitUntil([this]() { return !store->isJobRunning(); }, 10000));

    const int seconds = qEnvironmentVariableIntValue("FRONDEL_DRAG_SECONDS");
    if (seconds <= 0)
        return;
    // A highlight of the first clip, and its row to drag.
    HighlightEntry entry;
    entry.clip = entries.constFirst().clip;
    entry.highlight.id = makeRecordId();
    entry.highlight.clipId = entry.clip.id;
    entry.highlight.name = QStringLiteral("Wave");
    entry.highlight.inSeconds = 0.5;
    entry.highlight.outSeconds = 2.0;
    entry.highlight.createdAt = QDateTime::currentDateTimeUtc();
    store->library()->database()->write([&](Connection &c) { entry.highlight.insert(c); });
    HighlightRow row(*store, entry);
    row.move(100, 750);
    row.show();
    window->move(0, 0);
    settle();
    std::printf("browser window at %d,%d; highlight row at %d,%d\n", window->x(), window->y(), row.x(), row.y());
    std::fflush(stdout);
    QEventLoop wait;
    QTimer::singleShot(seconds * 1000, &wait, &QEventLoop::quit);
    wait.exec();
}

} // namespace
} // namespace frondel::test
