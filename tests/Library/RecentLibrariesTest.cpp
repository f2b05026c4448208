/*
 * Checks the list of recently opened libraries: its order, its limit, how it is seeded and how it
 * is stored. The list lives in the application defaults under one key, and while that key is
 * absent it is filled from a second key holding the last library's path. An empty stored list
 * therefore differs from an absent one, and many tests here turn on that difference. The restart
 * test runs a disabled test of this file in a second process to read back what the first one
 * stored.
 */
#include "Library/RecentLibraries.h"

#include "Support/AppDefaults.h"
#include "Harness/RestartedProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace frondel;

namespace {

const QString kListKey = QString::fromLatin1(AppDefaults::kRecentLibrariesKey);
const QString kLastKey = QString::fromLatin1(AppDefaults::kLibraryPathKey);

// Both ends are included, and the lowest number comes first. Opening the paths in this order
// therefore leaves the highest number at the front of the list.
QStringList folders(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("/libraries/L%1").arg(i);
    return list;
}

} // namespace

TEST(RecentLibrariesTest, NewestFirstWithoutDuplicatesAndAtMostTen)
{
    for (const QString &f : folders(1, 4))
        RecentLibraries::noteOpened(f);
    EXPECT_EQ(RecentLibraries::all(), (QStringList{"/libraries/L4", "/libraries/L3", "/libraries/L2", "/libraries/L1"}));

    // Third in the list moves to the front; the others keep their order.
    RecentLibraries::noteOpened(QStringLiteral("/libraries/L2"));
    EXPECT_EQ(RecentLibraries::all(), (QStringList{"/libraries/L2", "/libraries/L4", "/libraries/L3", "/libraries/L1"}));

    // Seven new paths on top of the four stored make eleven, one over the limit. The list was L2,
    // L4, L3, L1, so L1 drops off the end and L3 becomes the last.
    for (const QString &f : folders(5, 11))
        RecentLibraries::noteOpened(f);
    const QStringList all = RecentLibraries::all();
    ASSERT_EQ(all.size(), RecentLibraries::kCapacity);
    EXPECT_EQ(all.first(), QStringLiteral("/libraries/L11"));
    EXPECT_EQ(all.last(), QStringLiteral("/libraries/L3")) << "the oldest entry (L1) is the one dropped";
    EXPECT_FALSE(all.contains(QStringLiteral("/libraries/L1")));
}

TEST(RecentLibrariesTest, PathsAreKeptAsGivenWithoutATrailingSlash)
{
    const QString real = frondel::test::makeTempDir(QStringLiteral("real"));
    const QString link = frondel::test::testRoot() + QStringLiteral("/link-to-real");
    ASSERT_TRUE(QFile::link(real, link));

    RecentLibraries::noteOpened(real + QStringLiteral("/"));
    RecentLibraries::noteOpened(link);
    // Opened a second time, now without the slash. If the slash had been stored, this would add a
    // third entry instead of moving the first one to the front.
    RecentLibraries::noteOpened(real);
    // One folder reached through two paths counts twice; "real/" and "real"
    // are the same entry.
    EXPECT_EQ(RecentLibraries::all(), (QStringList{real, link}));
}

TEST(RecentLibrariesTest, RemoveStoresTheListEvenWhenNothingWasRemoved)
{
    RecentLibraries::noteOpened(QStringLiteral("/a"));
    RecentLibraries::noteOpened(QStringLiteral("/b"));
    // The trailing slash is dropped here as well, so "/a/" removes "/a".
    RecentLibraries::remove(QStringLiteral("/a/"));
    EXPECT_EQ(RecentLibraries::all(), QStringList{"/b"});
    RecentLibraries::remove(QStringLiteral("/elsewhere"));
    // Reads the stored value directly, since all() could also return a list it has just seeded.
    EXPECT_EQ(AppDefaults::stringList(kListKey), QStringList{"/b"});
    RecentLibraries::remove(QStringLiteral("/b"));
    // The key must outlive its last entry: an absent key would let the next call seed the list
    // again.
    EXPECT_TRUE(AppDefaults::contains(kListKey));
    EXPECT_TRUE(RecentLibraries::all().isEmpty());
}

// Seeding from the last-library key happens only while the list holds no
// value at all.
TEST(RecentLibrariesTest, SeedsAnAbsentListFromTheLastLibrary)
{
    // In both optional fields, no value means that the key is absent from the defaults, which is
    // not the same as a stored empty list.
    struct Case
    {
        const char *name;
        std::optional<QString> lastLibrary;
        std::optional<QVariant> storedList;
        QStringList expected;
        bool listStoredAfter;
    };
    const Case cases[] = {
        {"fresh, nothing to seed from", std::nullopt, std::nullopt, {}, false},
        {"fresh, last library set", QStringLiteral("/last"), std::nullopt, {"/last"}, true},
        {"cleared list is not seeded again", QStringLiteral("/last"), QVariant(QStringList{}), {}, true},
        {"existing list wins", QStringLiteral("/last"), QVariant(QStringList{"/x"}), {"/x"}, true},
        {"a value of the wrong type reads as empty", QStringLiteral("/last"), QVariant(7), {}, true},
    };
    for (const Case &c : cases) {
        // Cases share one set of defaults, so both keys are cleared to keep the previous case from
        // leaking in.
        AppDefaults::remove(kListKey);
        AppDefaults::remove(kLastKey);
        if (c.lastLibrary)
            AppDefaults::setValue(kLastKey, *c.lastLibrary);
        if (c.storedList)
            AppDefaults::setValue(kListKey, *c.storedList);
        EXPECT_EQ(RecentLibraries::all(), c.expected) << c.name;
        // Checked after all(), because that call is what writes the seeded list.
        EXPECT_EQ(AppDefaults::contains(kListKey), c.listStoredAfter) << c.name;
    }

    // Seeding is retried at the next call once a library has been opened.
    AppDefaults::remove(kListKey);
    AppDefaults::remove(kLastKey);
    // With neither key set, nothing is stored. An empty list saved here would block the seeding
    // expected below.
    EXPECT_TRUE(RecentLibraries::all().isEmpty());
    AppDefaults::setValue(kLastKey, QStringLiteral("/now"));
    EXPECT_EQ(RecentLibraries::all(), QStringList{"/now"});

    // noteOpened seeds before adding; a wrong-typed value is replaced.
    AppDefaults::remove(kListKey);
    // The last-library key still holds "/now", so the list is seeded with it and "/next" goes in
    // front.
    RecentLibraries::noteOpened(QStringLiteral("/next"));
    EXPECT_EQ(RecentLibraries::all(), (QStringList{"/next", "/now"}));
    // A value of the wrong type still counts as present, so "/now" is not seeded and "/again" ends
    // up alone.
    AppDefaults::setValue(kListKey, 7);
    RecentLibraries::noteOpened(QStringLiteral("/again"));
    EXPECT_EQ(RecentLibraries::all(), QStringList{"/again"});
}

namespace {

// Each step leaves the list in a state the file stores differently: full,
// one item, empty. The restarted process must read back the same list (and,
// for the empty one, must not seed it from the last-library key).
struct RestartStep
{
    const char *name;
    std::function<void()> act;
    QStringList expected;
};

} // namespace

TEST(RecentLibrariesTest, TheListSurvivesARestart)
{
    // Set throughout, so that a list wrongly seeded after the final clearing would show L11
    // instead of being empty.
    AppDefaults::setValue(kLastKey, QStringLiteral("/libraries/L11"));
    // The steps build on each other: the last one removes the entry that the second one added.
    const RestartStep steps[] = {
        {"ten of eleven, newest first",
         [] {
             for (const QString &f : folders(1, 11))
                 RecentLibraries::noteOpened(f);
             // Opening L1 to L11 leaves L11 down to L2; opening L5 again moves it to the front
             // without pushing anything out.
             RecentLibraries::noteOpened(QStringLiteral("/libraries/L5"));
         },
         QStringList{"/libraries/L5", "/libraries/L11", "/libraries/L10", "/libraries/L9", "/libraries/L8",
                     "/libraries/L7", "/libraries/L6", "/libraries/L4", "/libraries/L3", "/libraries/L2"}},
        {"one item",
         [] {
             AppDefaults::setStringList(kListKey, {});
             // The comma in the path checks that a single entry is not split in two when the
             // stored list is read back.
             RecentLibraries::noteOpened(QStringLiteral("/libraries/only, one"));
         },
         QStringList{"/libraries/only, one"}},
        {"empty after clearing", [] { RecentLibraries::remove(QStringLiteral("/libraries/only, one")); }, {}},
    };
    for (const RestartStep &step : steps) {
        step.act();
        ASSERT_EQ(RecentLibraries::all(), step.expected) << step.name;
        const QByteArray read =
            frondel::test::runRestarted(QStringLiteral("RecentLibrariesTest.DISABLED_ChildReadsTheList"));
        // The child puts brackets around its answer, so an empty list arrives as "[]" and no
        // output at all means failure.
        ASSERT_FALSE(read.isEmpty()) << "the restarted process failed: " << step.name;
        EXPECT_EQ(QString::fromUtf8(read), QStringLiteral("[") + step.expected.join(QLatin1Char('|')) + QLatin1Char(']'))
            << step.name;
    }
}

// The DISABLED_ prefix keeps GoogleTest from running this in a normal pass; the parent test starts
// it by its full name, so both places must change together.
TEST(RecentLibrariesTest, DISABLED_ChildReadsTheList)
{
    // Covers a run that includes disabled tests, where no parent process is waiting for the
    // output.
    if (!frondel::test::enterRestartedProcess())
        GTEST_SKIP() << "runs only as the restarted process of TheListSurvivesARestart";
    const QString text = QStringLiteral("[") + RecentLibraries::all().join(QLatin1Char('|')) + QLatin1Char(']');
    frondel::test::writeRestartOutput(text.toUtf8());
}
