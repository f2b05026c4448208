// A clip whose original is a FIFO, a folder or a link to a device, as a
// person's trim, split, export or preferred-track change meets it: each
// ends with a refusal that says what the file is, and the close that
// follows returns (no pool thread is left waiting for a FIFO's writer).
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/TestEnvironment.h"
#include "Support/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace frondel::test {
namespace {

// Lets a FIFO's reader go after `delay` (a writer that comes and goes)
// unless stopped first, and tells whether it had to.
class FifoRelease
{
public:
    FifoRelease(QString path, std::chrono::seconds delay) : m_path(std::move(path))
    {
        m_thread = std::thread([this, delay] {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, delay, [this] { return m_stopped; }))
                return;
            while (!m_stopped) {
                const int writer = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    ::close(writer);
                    m_released = true;
                }
                m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopped; });
            }
        });
    }
    ~FifoRelease() { stop(); }
    bool stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::atomic_bool m_released{false};
    std::thread m_thread;
};

class LibraryStoreOriginalKindsTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
    }

    // A clip row whose original (originals/<id>.mov) is made by `make`.
    QString addOddClip(const std::function<bool(const QString &)> &make, QString *original)
    {
        const QString id = addClip(QStringLiteral("odd"));
        execute(QStringLiteral("UPDATE mediaItem SET relativePath = '%1.mov', filename = 'odd.mov', "
                               "durationSeconds = 4 WHERE id = '%1'")
                    .arg(id));
        *original = store->library()->originalsPath() + QLatin1Char('/') + id + QStringLiteral(".mov");
        EXPECT_TRUE(make(*original));
        settle();
        return id;
    }
};

TEST_F(LibraryStoreOriginalKindsTest, EditsOfAnOriginalThatIsNoRegularFileAreRefusedAndTheCloseReturns)
{
    struct Kind
    {
        const char *label;
        std::function<bool(const QString &)> make;
        // What a trim or split, which would replace the file, says: a link
        // leading out of the library is refused before it is read.
        QString replaceRefusal;
    };
    const QString notRegular = QStringLiteral("is not a regular file");
    const QList<Kind> kinds{
        {"a FIFO", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, notRegular},
        {"a folder", [](const QString &p) { return QDir().mkpath(p); }, notRegular},
        {"a link to /dev/zero", [](const QString &p) { return QFile::link(QStringLiteral("/dev/zero"), p); },
         QStringLiteral("is not inside the library")},
    };
    using Operation = std::function<QString(const QString &id)>;
    struct Step
    {
        const char *label;
        Operation run;
        QString expected; // what the outcome contains
    };
    const QList<Step> steps{
        {"trim",
         [this](const QString &id) {
             std::optional<bool> done;
             store->trimClip(entryOf(id).clip, 1.0, 2.0, {}, [&](bool ok) { done = ok; });
             if (!waitUntil([&] { return done.has_value(); }, 30000))
                 return QStringLiteral("still running");
             return *done ? QStringLiteral("done") : errorMessage();
         },
         QStringLiteral("is not a regular file")},
        {"split",
         [this](const QString &id) {
             std::optional<std::optional<MediaItem>> done;
             store->splitClip(entryOf(id).clip, 1.0, {}, [&](std::optional<MediaItem> second) { done = second; });
             if (!waitUntil([&] { return done.has_value(); }, 30000))
                 return QStringLiteral("still running");
             return done->has_value() ? QStringLiteral("done") : errorMessage();
         },
         QStringLiteral("is not a regular file")},
        {"export",
         [this](const QString &id) {
             store->exportItems({id}, makeTempDir(QStringLiteral("odd-export")), LibraryStore::ExportAudio::Original);
             if (!waitUntil([&] {
                     const auto &progress = store->importProgress();
                     return !progress || progress->done == progress->total;
                 }, 30000))
                 return QStringLiteral("still running");
             const QList<LibraryStore::ImportFailure> failures = store->importFailures();
             scheduler.advance(LibraryStore::kJobLinger);
             return failures.isEmpty() ? QStringLiteral("done") : failures.front().message;
         },
         QStringLiteral("is not a regular file")},
        {"preferred audio track",
         [this](const QString &) {
             AppSettings::update([](LibraryPrefs &prefs) { prefs.preferredAudioTrack = PreferredAudioTrack::Mono; });
             store->applyPreferredAudioTrack();
             if (!waitUntil([&] { return !LibraryStoreTestAccess::isApplyingAudioTrack(*store); }, 30000))
                 return QStringLiteral("still running");
             // Refused without an alert, as every file the edit cannot
             // take: the row keeps what it said.
             return rows(QStringLiteral("SELECT count(*) FROM mediaItem WHERE fileHash = 'hash'")).value(0)
                     == QStringLiteral("1")
                 ? QStringLiteral("left as it was")
                 : QStringLiteral("row changed");
         },
         QStringLiteral("left as it was")},
    };

    for (const Kind &kind : kinds) {
        for (const Step &step : steps) {
            SCOPED_TRACE(std::string(kind.label) + " × " + step.label);
            if (!store->library())
                openLibrary();
            QString original;
            const QString id = addOddClip(kind.make, &original);
            execute(QStringLiteral("UPDATE mediaItem SET fileHash = 'hash' WHERE id = '%1'").arg(id));
            FifoRelease release(original, std::chrono::seconds(20));

            const QString outcome = step.run(id);
            const bool replaces = step.label == std::string("trim") || step.label == std::string("split");
            EXPECT_TRUE(outcome.contains(replaces ? kind.replaceRefusal : step.expected)) << outcome.toStdString();
            store->close();
            EXPECT_FALSE(store->library());
            EXPECT_FALSE(release.stop()) << "a thread waited for the FIFO's writer";
            // Nothing was put in the original's place.
            const QFileInfo after(original);
            EXPECT_TRUE(after.exists() || after.isSymLink());
            EXPECT_FALSE(after.isFile() && !after.isSymLink());
        }
    }
}

} // namespace
} // namespace frondel::test
