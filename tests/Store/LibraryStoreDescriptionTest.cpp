// The library description kept in settings.jsonc, and the clips tagging
// would still describe.
#include "Store/LibraryStoreEditFixture.h"

#include "Library/LibrarySettings.h"

#include <QFile>

using namespace frondel;
using namespace frondel::test;

namespace {

// Checks the description setter and the untagged-clip query against a store with no library, then
// with one open. The description is read back both through the store and from the raw settings
// file, while clip states are set directly in SQL.
const QString kDefault = QString::fromUtf8(LibrarySettings::kDefaultDescription);

class LibraryStoreDescriptionTest : public LibraryStoreEditFixture
{
protected:
    // Gives an empty string if the file can't be opened, so a missing file counts as having no
    // key.
    QString settingsText() const
    {
        QFile file(libraryPath + QStringLiteral("/settings.jsonc"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(LibraryStoreDescriptionTest, WritesTrimmedTextAndRemovesBlankOrDefault)
{
    // openLibrary() calls makeStore() itself; this earlier call serves the checks made without a
    // library.
    makeStore();
    EXPECT_EQ(store->libraryDescription(), kDefault); // no library open
    store->setLibraryDescription(QStringLiteral("ignored")); // nothing to write to
    openLibrary();
    EXPECT_EQ(store->libraryDescription(), kDefault);

    struct Case {
        const char *written;
        // Null means the getter falls back to kDefault.
        const char *read;
        bool keyKept;
    } cases[] = {
        {"  Surf clips from Portugal.\n", "Surf clips from Portugal.", true},
        {" \n\t ", nullptr, false},
        {"Kitchen footage", "Kitchen footage", true},
        {"This is b-roll footage from a fitness content library.", nullptr, false},
    };
    // Order matters: the blank and default texts each follow a stored one, so the existing key has
    // to be removed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        store->setLibraryDescription(QString::fromUtf8(c.written));
        EXPECT_EQ(store->libraryDescription(), c.read ? QString::fromUtf8(c.read) : kDefault);
        EXPECT_EQ(settingsText().contains(QStringLiteral("\"libraryDescription\"")), c.keyKept);
    }
}

TEST_F(LibraryStoreDescriptionTest, UntaggedClipsLeaveOutDescribedQueuedAndArchived)
{
    makeStore();
    EXPECT_TRUE(store->untaggedClipIDs().isEmpty()); // no library open
    openLibrary();
    const QString bare = addClip(QStringLiteral("bare"));
    // A single space as the third argument is still expected to keep this clip out of the result.
    const QString described = addClip(QStringLiteral("described"), QStringLiteral(" "));
    const QString queued = addClip(QStringLiteral("queued"));
    const QString archived = addClip(QStringLiteral("archived"));
    // No settle() follows these direct writes, so the query must reflect them without a catalog
    // reload.
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = '%1'").arg(queued));
    execute(QStringLiteral("UPDATE mediaItem SET status = 'archive' WHERE id = '%1'").arg(archived));
    EXPECT_EQ(store->untaggedClipIDs(), QSet<QString>{bare});
    Q_UNUSED(described);
}

} // namespace
