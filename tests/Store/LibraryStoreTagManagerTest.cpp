// The properties manager's count of what deleting tags removes: every
// assignment, archived clips included, each tag once.
#include "Store/LibraryStoreFixture.h"

namespace frondel::test {
namespace {

using LibraryStoreTagManagerTest = LibraryStoreFixture;

TEST_F(LibraryStoreTagManagerTest, AssignmentsAreCountedOverEveryStatus)
{
    makeStore();
    // Asked before open(), the store has no database to count in, yet it answers 0 and, as the
    // last line confirms, presents no error.
    EXPECT_EQ(store->tagAssignmentCount({1}), 0) << "no library";
    store->open(makeLibrary());
    const qint64 places = addField(QStringLiteral("Places"), QStringLiteral("multiSelect"));
    const qint64 beach = addTag(places, QStringLiteral("Beach"));
    const qint64 city = addTag(places, QStringLiteral("City"));
    const qint64 unused = addTag(places, QStringLiteral("Unused"));
    const QString a = addClip(QStringLiteral("a"));
    const QString b = addClip(QStringLiteral("b"));
    const QString archived = addClip(QStringLiteral("archived"));
    // The status is written straight to the row, and 'City' is linked to this clip alone. A count
    // that skipped archived clips would give 0 for it.
    execute(QStringLiteral("UPDATE mediaItem SET status = 'archive' WHERE id = '%1'").arg(archived));
    for (const auto &[clip, tag] : {std::pair{a, beach}, std::pair{b, beach}, std::pair{archived, city}})
        execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES ('%1', %2)").arg(clip).arg(tag));

    struct Case
    {
        QList<qint64> ids;
        qint64 expected;
    };
    // Beach is linked to clips a and b, so it counts 2, and with city's single link the pair gives
    // 2 + 1 = 3. Listing beach twice still gives 2, not 4. The id 100 past the last tag added
    // belongs to no row and counts 0, as does an empty list.
    const Case cases[] = {
        {{beach}, 2},
        {{city}, 1}, // only on an archived clip
        {{beach, city}, 3},
        {{beach, beach}, 2},
        {{unused}, 0},
        {{unused + 100}, 0},
        {{}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(store->tagAssignmentCount(c.ids), c.expected) << c.ids.size();
    EXPECT_FALSE(store->presentedError());
}

} // namespace
} // namespace frondel::test
