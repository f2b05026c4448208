// What a drag of clips carries: which clips, in which order, as files and
// as ids, and the threshold that starts it.
#include "Browser/ClipDrag.h"

#include "Harness/BrowserStateFixture.h"
#include "Support/PasteboardTypes.h"

#include <QMimeData>

using namespace frondel;
using namespace frondel::test;

namespace {

// Checks the data a drag of clips carries and how a drop target reads it back. ClipDrag::mimeData
// starts from a window's list and selection and writes the same clips twice, as file URLs and as a
// JSON array of ids, and the readers turn the ids back into a list or a set. Order comes from the
// window's list, so these tests sort it by import date and wait for the reload before they drag.
// The last two tests need no window: they cover the distance that starts a drag and the parser's
// limits.
class ClipDragTest : public BrowserStateFixture
{
protected:
    // The All shelf, oldest import first: A B C D E F.
    BrowserState &browserOnAllClips()
    {
        openFixtureLibrary();
        BrowserState &browser = addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
        browser.setSortOrder(sortBy(ClipSortKey::Kind::Imported, true));
        // The new sort reaches the list through a reload, and a drag made before it ends could
        // carry the clips in the old order.
        waitForReload(browser);
        return browser;
    }
    // Builds the URL the fixture's file for a clip should have, beneath the library folder, for
    // comparison with what a drag carries.
    QUrl original(const char *name) const
    {
        return QUrl::fromLocalFile(libraryPath + QStringLiteral("/originals/2024/01/") + QString::fromLatin1(name));
    }
};

} // namespace

TEST_F(ClipDragTest, DragsTheSelectionHoldingThePressedClipElseThatClipInListOrder)
{
    BrowserState &browser = browserOnAllClips();
    // Given out of list order and with Q, which is not in the library, so the result must be both
    // sorted and free of unknown ids.
    browser.select({QStringLiteral("E"), QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("Q")});
    const QSet<QString> selectionBefore = browser.selectedItemIDs();

    // D is part of the selection, so the drag takes all the selected clips: B, D and E.
    std::unique_ptr<QMimeData> data = ClipDrag::mimeData(browser, QStringLiteral("D"));
    ASSERT_TRUE(data);
    // What a target sees offered before it reads anything, and what a drop
    // on a sidebar row takes.
    EXPECT_TRUE(data->hasUrls());
    EXPECT_TRUE(data->hasFormat(PasteboardTypes::kItemIds));
    EXPECT_EQ(ClipDrag::readIDs(*data), (QStringList{QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("E")}));
    // Compares the raw bytes, since other readers of this format see the text itself and not the
    // parsed ids.
    EXPECT_EQ(data->data(PasteboardTypes::kItemIds), QByteArray(R"(["B","D","E"])")) << "list order, no spaces";
    EXPECT_EQ(data->urls(), (QList<QUrl>{original("B.mov"), original("D.mov"), original("E.mov")}));

    data = ClipDrag::mimeData(browser, QStringLiteral("A")); // not selected: that clip alone
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(PasteboardTypes::kItemIds), QByteArray(R"(["A"])"));
    EXPECT_EQ(data->urls(), QList<QUrl>{original("A.mov")});
    EXPECT_EQ(browser.selectedItemIDs(), selectionBefore) << "dragging never selects";

    // The result is a null pointer, not a drag without contents.
    EXPECT_FALSE(ClipDrag::mimeData(browser, QStringLiteral("Z"))) << "a clip not listed is not dragged";
    EXPECT_EQ(ClipDrag::idsJson({}), QByteArray("[]"));
}

TEST_F(ClipDragTest, ADropTakesTheDraggedIdsAsASetWhetherTheWholeListOrPartIsDragged)
{
    BrowserState &browser = browserOnAllClips();
    const QStringList all{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                          QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
    // Selecting all and naming every clip should give equal drags. A missing dragged list means
    // that no drag is made, which happens for Z even when everything is selected.
    const struct
    {
        const char *name;
        QStringList selected; // empty: select all
        const char *pressed;
        std::optional<QStringList> dragged;
    } cases[] = {
        {"select all, a clip pressed", {}, "C", all},
        {"select all, the last clip pressed", {}, "F", all},
        {"select all, a clip not listed pressed", {}, "Z", std::nullopt},
        {"every clip named", all, "A", all},
        {"part of the list", {QStringLiteral("F"), QStringLiteral("B")}, "F",
         QStringList{QStringLiteral("B"), QStringLiteral("F")}},
        {"a clip outside the selection", {QStringLiteral("F"), QStringLiteral("B")}, "C",
         QStringList{QStringLiteral("C")}},
    };
    for (const auto &c : cases) {
        if (c.selected.isEmpty())
            browser.selectAll();
        else
            browser.select(c.selected);
        const std::unique_ptr<QMimeData> data = ClipDrag::mimeData(browser, QString::fromLatin1(c.pressed));
        if (!c.dragged) {
            EXPECT_FALSE(data) << c.name;
            continue;
        }
        ASSERT_TRUE(data) << c.name;
        EXPECT_TRUE(ClipDrag::carriesIDs(*data)) << c.name;
        // Two ids are requested, and a drag of one clip simply gives that one: for C the expected
        // part is C alone.
        EXPECT_EQ(ClipDrag::firstIDs(*data, 2), c.dragged->mid(0, 2)) << c.name << ": the drag image's clips";
        EXPECT_EQ(ClipDrag::readIDs(*data), c.dragged) << c.name;
        EXPECT_EQ(ClipDrag::readIDSet(*data), QSet<QString>(c.dragged->cbegin(), c.dragged->cend())) << c.name;
        EXPECT_EQ(data->data(PasteboardTypes::kItemIds), ClipDrag::idsJson(*c.dragged)) << c.name;
        // As another application's drop hands them over.
        QMimeData foreign;
        foreign.setData(PasteboardTypes::kItemIds, ClipDrag::idsJson(*c.dragged));
        EXPECT_EQ(ClipDrag::readIDSet(foreign), QSet<QString>(c.dragged->cbegin(), c.dragged->cend())) << c.name;
    }
    // Data without ids reads as nullopt, which a target can tell apart from an empty set.
    EXPECT_EQ(ClipDrag::readIDSet(QMimeData()), std::nullopt);
    EXPECT_FALSE(ClipDrag::carriesIDs(QMimeData()));
}

TEST_F(ClipDragTest, AClipWhosePathLeavesTheLibraryGivesNoFileAndNoLibraryNoDrag)
{
    BrowserState &browser = browserOnAllClips();
    // From the library folder this path climbs two levels up, so the file it names lies outside
    // the library.
    execute(QStringLiteral("UPDATE mediaItem SET relativePath = '../../secret.mov' WHERE id = 'A'"));
    store->reload();
    waitForReload(browser);
    browser.select({QStringLiteral("A"), QStringLiteral("B")});
    std::unique_ptr<QMimeData> data = ClipDrag::mimeData(browser, QStringLiteral("A"));
    ASSERT_TRUE(data);
    // Clip A loses its URL but does not stop the drag, which goes ahead with the file of B.
    EXPECT_EQ(data->urls(), QList<QUrl>{original("B.mov")});

    // With the library closed, a clip that was selected a moment ago gives no drag either.
    store->close();
    EXPECT_FALSE(ClipDrag::mimeData(browser, QStringLiteral("B")));
}

TEST(ClipDragThreshold, StartsAtFourPoints)
{
    const struct
    {
        int dx, dy;
        // The straight-line distance decides, and exactly 4 counts. (2, 3) is about 3.6 and does
        // not start a drag, though its sides add up to 5; (3, 3) is about 4.2 and does, though
        // neither side reaches 4.
        bool starts;
    } cases[] = {{3, 0, false}, {0, -3, false}, {2, 3, false}, {3, 3, true}, {4, 0, true}, {-4, 0, true}};
    for (const auto &c : cases)
        EXPECT_EQ(ClipDrag::passesThreshold(c.dx, c.dy), c.starts) << c.dx << "," << c.dy;
}

TEST(ClipDragReader, TakesOnlyANonEmptyJsonArrayOfStringsOfBoundedSize)
{
    // Well-formed apart from its length: the brackets and quotes add four bytes to a string that
    // already fills the cap, so size is the sole reason to refuse it.
    const QByteArray huge = "[\"" + QByteArray(ClipDrag::kMaxIdsBytes, 'A') + "\"]";
    const struct
    {
        const char *name;
        QByteArray json;
        // A missing list means the whole input is refused. One wrong element is enough: in the
        // case of A followed by 1, the valid A is not kept either.
        std::optional<QStringList> ids;
    } cases[] = {
        {"the writer's form", ClipDrag::idsJson({QStringLiteral("A"), QStringLiteral("B")}),
         QStringList{QStringLiteral("A"), QStringLiteral("B")}},
        {"spaces and repeats kept", R"( [ "A" , "A" ] )", QStringList{QStringLiteral("A"), QStringLiteral("A")}},
        {"empty array", "[]", std::nullopt},
        {"a number among strings", R"(["A", 1])", std::nullopt},
        {"null", R"([null])", std::nullopt},
        {"nested array", R"([["A"]])", std::nullopt},
        {"an object", R"({"ids":["A"]})", std::nullopt},
        {"a bare string", R"("A")", std::nullopt},
        {"cut short", R"(["A",)", std::nullopt},
        {"nothing", "", std::nullopt},
        {"beyond the cap", huge, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClipDrag::parseIDs(c.json), c.ids) << c.name;

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.mov"))});
    EXPECT_EQ(ClipDrag::readIDs(files), std::nullopt) << "files alone carry no ids";
    // The URLs stay in place beside the new ids, so it is the id format alone that decides whether
    // ids can be read.
    files.setData(PasteboardTypes::kItemIds, R"(["A"])");
    EXPECT_EQ(ClipDrag::readIDs(files), QStringList{QStringLiteral("A")});
}
