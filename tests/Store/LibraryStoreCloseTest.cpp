// Closing a library, or switching to another, lets go of the library's
// files before it returns: the folder can be moved, copied or removed at
// once, and nothing of the library comes back into it afterwards.
#include "Harness/BrowserStateFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace frondel;
using namespace frondel::test;

namespace {

// The files this process holds open below `folder`.
QStringList openFilesBelow(const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    QStringList below;
    for (const QString &file : openFiles()) {
        if (file.startsWith(root))
            below.append(file);
    }
    return below;
}

class LibraryStoreCloseTest : public BrowserStateFixture
{
protected:
    // A new library folder holding a copy of `library`'s database (closed,
    // so the file holds everything).
    static QString copyOf(const QString &library)
    {
        const QString copy = makeTempDir(QStringLiteral("closed-library"));
        const QString name = QString::fromLatin1(Library::kDatabaseFileName);
        EXPECT_TRUE(QFile::copy(library + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));
        return copy;
    }

    // Starts what a window and the store read and write off the GUI thread
    // at once: the window's list and counts, the clip counts, and the
    // open's bulk work (the sweep, the read indexes, the stored vectors and
    // both text indexes).
    void startEveryKindOfWork(BrowserState &window)
    {
        window.reload();
        window.reloadCounts();
        store->reloadClipCounts();
        store->noteFirstListRead();
        store->rebuildFuzzyIndex();
    }
};

TEST_F(LibraryStoreCloseTest, AClosedOrLeftLibraryKeepsNoFileOpenAndNothingComesBack)
{
    enum class Leave { Close, Switch };
    struct Case
    {
        const char *name;
        Leave leave;
        bool busy; // with every kind of work under way, else right after the open
    };
    const Case cases[] = {
        {"closed right after the open", Leave::Close, false},
        {"closed with work under way", Leave::Close, true},
        {"left for another right after the open", Leave::Switch, false},
        {"left for another with work under way", Leave::Switch, true},
    };
    constexpr int kRounds = 20;

    const QString fixture = writeFixtureLibrary();
    makeStore();
    BrowserState window(*store, std::nullopt);
    QStringList removed;
    for (const Case &c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            const QString left = copyOf(fixture);
            store->open(left);
            if (c.busy) {
                waitForReload(window);
                startEveryKindOfWork(window);
            }
            QString next;
            if (c.leave == Leave::Close) {
                store->close();
            } else {
                next = copyOf(fixture);
                store->open(next);
                if (c.busy)
                    startEveryKindOfWork(window);
            }
            ASSERT_EQ(lines(openFilesBelow(left)), "") << c.name << ", round " << round;
            ASSERT_TRUE(QDir(left).removeRecursively()) << c.name << ", round " << round;
            removed.append(left);

            if (c.leave == Leave::Switch) {
                // The library switched to works as any other.
                EXPECT_EQ(store->library()->rootPath(), next);
                waitForReload(window);
                EXPECT_EQ(window.items().size(), 3) << "the Library shelf's ready clips; " << c.name << ", round "
                                                    << round;
                store->close();
                EXPECT_EQ(lines(openFilesBelow(next)), "") << c.name << ", round " << round;
            }
        }
    }

    // Whatever was still to come (timers, queued results, idle releases)
    // has its chance to write into a folder that is gone.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    waitUntil([&]() {
        scheduler.advance(std::chrono::milliseconds(100));
        return std::chrono::steady_clock::now() >= until;
    });
    // The work a close stopped says nothing to the user.
    EXPECT_FALSE(store->presentedError()) << store->presentedError()->title.toStdString() << ": "
                                          << store->presentedError()->message.toStdString();
    EXPECT_NE(store->embeddings().status().kind, EmbeddingIndexer::Status::Kind::Unavailable)
        << store->embeddings().status().message.toStdString();
    QStringList back;
    for (const QString &folder : removed) {
        if (QFileInfo::exists(folder))
            back.append(folder + QStringLiteral(": ") + filesUnder(folder).join(QLatin1Char(' ')));
    }
    EXPECT_EQ(lines(back), "");
}

} // namespace
