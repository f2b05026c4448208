#pragma once
// What the window-shell tests share: fakes behind the panel, alert and
// desktop seams that record what was asked and answer from a queue, one
// store with the hashing embedder, the window registry installed as the
// window opener, library folders made at the current schema, and a door
// into the store's private job slot.
#include "Harness/AppLaunch.h"
#include "Harness/TestEnvironment.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Models/Uuid.h"
#include "Support/Alerts.h"
#include "Support/Desktop.h"
#include "Support/Panels.h"
#include "Support/WindowOpener.h"
#include "Views/App/AppWindows.h"
#include "Views/App/BrowserWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable texts in failure messages (internal linkage: other test files
// may print QString their own way).
static inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
static inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace frondel {

// The store's private job slot, for tests.
struct LibraryStoreTestAccess
{
    static std::shared_ptr<void> takeJobSlot(LibraryStore &store)
    {
        return store.takeJobSlot(LibraryStore::ImportProgress::Kind::Importing);
    }
    static bool isCancelled(const std::shared_ptr<void> &job)
    {
        return std::static_pointer_cast<LibraryStore::LongJob>(job)->isCancelled();
    }
    static void endJob(LibraryStore &store, const std::shared_ptr<void> &job)
    {
        store.endJob(std::static_pointer_cast<LibraryStore::LongJob>(job), LibraryStore::JobEnd::AtOnce);
    }
    static void setImportProgress(LibraryStore &store, const std::optional<LibraryStore::ImportProgress> &progress)
    {
        store.setImportProgress(progress);
    }
    static void setImportFailures(LibraryStore &store, const QList<LibraryStore::ImportFailure> &failures)
    {
        store.setImportFailures(failures);
    }
    // Whether a preferred-audio-track run is still going.
    static bool isApplyingAudioTrack(const LibraryStore &store) { return store.m_audioTrackRuns > 0; }
    static void setTrashFailures(LibraryStore &store, const QList<MediaItem> &clips)
    {
        store.setTrashFailures(clips);
    }
};

namespace test {

class FakePanels final : public Panels
{
public:
    QStringList runOpenPanel(const OpenPanel &panel, QObject *window) override
    {
        asked.push_back(panel);
        windows.push_back(window);
        if (answers.empty())
            return {};
        QStringList answer = answers.front();
        answers.pop_front();
        return answer;
    }

    OpenResult runOpenPanelWithChoice(const OpenPanel &panel, QObject *window) override
    {
        OpenResult result;
        result.paths = runOpenPanel(panel, window);
        result.choice = panel.choice ? panel.choice->selected : -1;
        if (!choices.empty()) {
            result.choice = choices.front();
            choices.pop_front();
        }
        return result;
    }

    QString runSavePanel(const SavePanel &panel, QObject *window) override
    {
        askedToSave.push_back(panel);
        windows.push_back(window);
        if (saveAnswers.empty())
            return {};
        QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }

    std::deque<QStringList> answers; // an empty list answers as a cancel
    std::deque<int> choices;         // positions picked in panels with a choice; none keeps the preselected one
    std::deque<QString> saveAnswers; // save panels; none left (or empty): a cancel
    std::vector<OpenPanel> asked;
    std::vector<SavePanel> askedToSave;
    std::vector<QObject *> windows;
};

class FakeAlerts final : public Alerts
{
public:
    int run(const Alert &alert, QObject *window) override
    {
        shown.push_back(alert);
        windows.push_back(window);
        if (onRun)
            onRun(alert);
        if (answers.empty())
            return alert.cancelIndex();
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    Answer ask(const Alert &alert, QObject *window) override
    {
        const int button = run(alert, window);
        bool checked = false;
        if (!checks.empty()) {
            checked = checks.front();
            checks.pop_front();
        }
        return Answer{button, checked};
    }

    // "title | message | button, button" of each alert shown.
    QStringList summaries() const
    {
        QStringList lines;
        for (const Alert &alert : shown) {
            QStringList buttons;
            for (const Button &button : alert.buttons)
                buttons << button.title;
            lines << alert.title + QStringLiteral(" | ") + alert.message + QStringLiteral(" | ")
                         + buttons.join(QStringLiteral(", "));
        }
        return lines;
    }

    std::deque<int> answers; // none left: the Cancel button
    std::deque<bool> checks; // the checkbox ticked or not; none left: not
    std::vector<Alert> shown;
    std::vector<QObject *> windows;
    std::function<void(const Alert &)> onRun;
};

class FakeDesktop final : public Desktop
{
public:
    void revealInFileManager(const QString &path) override { revealed << path; }
    QStringList revealed;
};

class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Panels::install(&panels);
        Alerts::install(&alerts);
        Desktop::install(&desktop);
        LibraryStore::Options options;
        options.embedder = std::make_unique<HashEmbedder>();
        store = std::make_unique<LibraryStore>(std::move(options));
        windows = std::make_unique<AppWindows>(*store);
        WindowOpener::install(windows.get());
    }

    void TearDown() override
    {
        WindowOpener::install(nullptr);
        windows.reset();
        store.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Desktop::install(nullptr);
        Alerts::install(nullptr);
        Panels::install(nullptr);
    }

    // A library folder at the current schema, made without the store.
    static QString makeLibrary(const QString &prefix = QStringLiteral("library"))
    {
        const QString path = makeTempDir(prefix);
        Library::openOrCreate(path);
        return path;
    }

    // Runs the queued work: posted calls, deferred deletions, timers due now.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Makes `window` the active window, as a click into it would.
    static void activate(QWidget *window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        waitUntil([window]() { return window->isActiveWindow(); }, 2000);
    }

    // A clip row written straight into the open library, with its original
    // file in place.
    QString addClip(const QString &name, const QString &filename)
    {
        return addClipTo(*store->library(), name, filename);
    }

    QString originalPath(const MediaItem &clip) const
    {
        return store->library()->originalsPath() + QLatin1Char('/') + clip.relativePath;
    }

    BrowserWindow *openWindow()
    {
        BrowserWindow *window = windows->openFirstBrowserWindow();
        settle();
        return window;
    }

    FakePanels panels;
    FakeAlerts alerts;
    FakeDesktop desktop;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<AppWindows> windows;
};

} // namespace test
} // namespace frondel
