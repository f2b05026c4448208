// The two pictures of a selection: the mosaic's tiles and overflow tile,
// and the fanned stack's cards, rotations, widths and badge.
#include "Harness/BrowserStateFixture.h"
#include "Views/Inspector/SelectionMosaic.h"

namespace frondel {
namespace {

class SelectionMosaicTest : public test::BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
    }

    // `n` entries cycling over the six fixture clips (ids made unique).
    QList<LibraryEntry> entries(int n) const
    {
        QList<LibraryEntry> all = store->resolveEntries({"A", "B", "C", "D", "E", "F"});
        std::sort(all.begin(), all.end(), [](const LibraryEntry &a, const LibraryEntry &b) { return a.clip.id < b.clip.id; });
        QList<LibraryEntry> out;
        for (int i = 0; i < n; ++i) {
            LibraryEntry entry = all.at(i % all.size());
            entry.clip.id += QString::number(i);
            out << entry;
        }
        return out;
    }
};

TEST_F(SelectionMosaicTest, TilesUpToTheLimitThenAnOverflowTile)
{
    struct Case
    {
        int clips;
        int tiles;
        int hidden;
    } cases[] = {{1, 1, 0}, {8, 8, 0}, {9, 7, 2}, {12, 7, 5}};
    for (const Case &c : cases) {
        SelectionMosaic mosaic(*store, 8, 8, 44);
        mosaic.setEntries(entries(c.clips));
        EXPECT_EQ(mosaic.tileIDs().size(), c.tiles) << c.clips;
        EXPECT_EQ(mosaic.hiddenCount(), c.hidden) << c.clips;
    }
}

TEST_F(SelectionMosaicTest, StackFansFourCardsAndCountsAll)
{
    SelectionStack stack(*store, 90);
    stack.setEntries(entries(1));
    EXPECT_EQ(stack.rotations(), QList<int>({0}));
    EXPECT_EQ(stack.badgeText(), QStringLiteral("1"));

    // Ten clips: four cards, the top one (last) upright; F has no size.
    QList<LibraryEntry> ten = entries(10);
    stack.setEntries(ten);
    EXPECT_EQ(stack.rotations(), QList<int>({-8, 4, -5, 0}));
    EXPECT_EQ(stack.badgeText(), QStringLiteral("10"));
    // A 1920×1080, B 3840×2160, C 1280×720, D 1080×1920 (portrait).
    EXPECT_EQ(stack.cardWidths(), QList<int>({160, 160, 160, 51}));
    stack.setEntries(entries(6).mid(5)); // F alone: no width or height
    EXPECT_EQ(stack.cardWidths(), QList<int>({160}));
}

} // namespace
} // namespace frondel
