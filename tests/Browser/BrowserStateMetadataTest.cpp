// Copying a clip's metadata and pasting it onto others from a browser
// window: the payload, the targets and their order, asking first only when
// something is replaced, the request's apply, another library's payload,
// and the context menu's rules.
#include "Harness/BrowserStateFixture.h"

#include "Harness/BusyWriter.h"
#include "Store/ClipProperties.h"
#include "Store/MetadataClipboard.h"
#include "Support/WorkPool.h"

#include <QThreadPool>

using namespace frondel;
using namespace frondel::test;

namespace {

// The metadata clipboard is one object shared by the whole process, so it is emptied before and
// after each test. Otherwise a payload copied in one test could be pasted in the next.
class BrowserStateMetadataTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        MetadataClipboard::shared().setPayload(std::nullopt);
        openFixtureLibrary();
    }
    void TearDown() override
    {
        MetadataClipboard::shared().setPayload(std::nullopt);
        BrowserStateFixture::TearDown();
    }

    // Runs the query and joins the first column of its rows with commas. NULL is shown as ∅, while
    // no rows give an empty string, so a missing value can be told from a stored NULL.
    QString column(const QString &sql) const
    {
        return store->library()->database()->read([&](Connection &c) {
            QStringList out;
            Statement s = c.prepare(sql);
            while (s.step())
                out << (s.isNull(0) ? QStringLiteral("∅") : s.value(0).toString());
            return out.join(QLatin1Char(','));
        });
    }
    // Values are stored in a column by their kind, so the caller names the one that fits the
    // field. A clip without a row for the field gives an empty string.
    QString valueOf(const QString &clip, qint64 field, const char *columnName) const
    {
        return column(QStringLiteral("SELECT %1 FROM mediaFieldValue WHERE mediaItemId = '%2' AND fieldId = %3")
                          .arg(QLatin1String(columnName), clip)
                          .arg(field));
    }
    // One line for each change, as id, label and the text it replaces. A dash marks a change that
    // replaces nothing and just fills a gap.
    static QString rowsText(const QList<MetadataFieldChange> &changes)
    {
        QStringList out;
        for (const MetadataFieldChange &c : changes)
            out << c.id + QLatin1Char('|') + c.label + QLatin1Char('|') + c.replaces.value_or(QStringLiteral("-"));
        return out.join(QLatin1Char('\n'));
    }
};

TEST_F(BrowserStateMetadataTest, CopyTakesASnapshotOfTheClip)
{
    BrowserState &browser = addBrowser();
    browser.copyMetadata(QStringLiteral("A"));
    const std::optional<MetadataPayload> payload = MetadataClipboard::shared().payload();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->sourceName, QStringLiteral("Sunset beach walk"));
    EXPECT_EQ(payload->description, QStringLiteral("warm evening light on the sand"));
    EXPECT_EQ(payload->tagIDsByField.value(places), QSet<qint64>{beach});
    EXPECT_EQ(payload->scalars.value(drone), PropertyValue::boolean(true));
    EXPECT_EQ(payload->scalars.value(rating), PropertyValue::integer(5));
    EXPECT_EQ(payload->scalars.value(notes), PropertyValue::text(QStringLiteral("golden")));

    // A clip that is gone leaves the clipboard as it was.
    browser.copyMetadata(QStringLiteral("nope"));
    // Compares the whole payload with the one taken before, so a failed copy may neither clear nor
    // alter it.
    EXPECT_EQ(MetadataClipboard::shared().payload(), payload);
    // A clip without a name is named by its file; an empty description is
    // none.
    browser.copyMetadata(QStringLiteral("F"));
    EXPECT_EQ(MetadataClipboard::shared().payload()->sourceName, QStringLiteral("forest.mov"));
    browser.copyMetadata(QStringLiteral("B"));
    EXPECT_FALSE(MetadataClipboard::shared().payload()->description);
}

TEST_F(BrowserStateMetadataTest, APasteThatReplacesWaitsForTheSheetAndWritesOnlyTheCheckedRows)
{
    BrowserState &browser = addBrowser();
    browser.copyMetadata(QStringLiteral("A"));
    // B is listed on the Library shelf, C (a draft) is not: B comes first.
    browser.pasteMetadata({QStringLiteral("C"), QStringLiteral("B")});

    const std::optional<MetadataPasteRequest> request = browser.pendingMetadataPaste();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->sourceName, QStringLiteral("Sunset beach walk"));
    EXPECT_EQ(request->targetName, QStringLiteral("2 clips"));
    // Each row merges what the targets hold now, B before C. Rating reads "3, 4", the 3 from B and
    // the 4 from C. B has no description, so that row shows C's text alone.
    EXPECT_EQ(rowsText(request->changes).toStdString(),
              QStringLiteral("description|Description|“friends playing”\n"
                             "field-%1|Places|Places: Mountain, Places: People\n"
                             "field-%2|Drone|No\n"
                             "field-%3|Rating|3, 4\n"
                             "field-%4|Notes|“cold”")
                  .arg(places)
                  .arg(drone)
                  .arg(rating)
                  .arg(notes)
                  .toStdString());
    // Nothing is written before the sheet answers.
    EXPECT_EQ(valueOf(QStringLiteral("B"), rating, "intValue"), QStringLiteral("3"));

    // Just the rating row is checked. Both clips take the 5 of A, while the description of C and
    // the notes of B stay as they were, although the payload has values for them.
    request->apply({QStringLiteral("field-%1").arg(rating)});
    EXPECT_EQ(valueOf(QStringLiteral("B"), rating, "intValue"), QStringLiteral("5"));
    EXPECT_EQ(valueOf(QStringLiteral("C"), rating, "intValue"), QStringLiteral("5"));
    EXPECT_EQ(column(QStringLiteral("SELECT description FROM mediaItem WHERE id = 'C'")), QStringLiteral("friends playing"));
    EXPECT_EQ(valueOf(QStringLiteral("B"), notes, "textValue"), QStringLiteral("cold"));

    // A library change drops the waiting paste.
    store->open(writeFixtureLibrary());
    EXPECT_FALSE(browser.pendingMetadataPaste());
}

TEST_F(BrowserStateMetadataTest, APasteThatOnlyFillsWritesAtOnce)
{
    BrowserState &browser = addBrowser();
    browser.copyMetadata(QStringLiteral("F"));
    // E lacks what F brings, so nothing would be lost and the paste needs no question.
    browser.pasteMetadata({QStringLiteral("E")});
    EXPECT_FALSE(browser.pendingMetadataPaste());
    EXPECT_EQ(column(QStringLiteral("SELECT description FROM mediaItem WHERE id = 'E'")),
              QStringLiteral("quiet forest path at dawn"));
    // F holds "No" for this property. It is pasted as a stored 0, which is a value and not the
    // same as having none.
    EXPECT_EQ(valueOf(QStringLiteral("E"), drone, "boolValue"), QStringLiteral("0"));

    // Pasting again changes nothing, so nothing is asked.
    browser.pasteMetadata({QStringLiteral("E")});
    EXPECT_FALSE(browser.pendingMetadataPaste());
}

TEST_F(BrowserStateMetadataTest, APasteOntoManyClipsReadsAndWritesOffTheGuiThreadAndSurvivesAClose)
{
    // Copies of B, listed like it, described "waves" and holding nothing
    // else.
    const int copies = int(ClipProperties::kMostReadInline) + 50;
    // Called twice, so it first deletes the copies of the last call. The pattern 'B-%' needs the
    // hyphen and therefore leaves B itself alone.
    const auto remake = [&] {
        store->library()->database()->write([&](Connection &c) {
            c.execute(QStringLiteral("DELETE FROM mediaItem WHERE id LIKE 'B-%'"));
            // The recursive part counts from 1 to `copies`, and each number makes one row from B,
            // with ids B-1, B-2 and so on. The number is also added to the path and the hash, so
            // no two copies share them. Field values and tags live in other tables and are not
            // copied.
            c.execute(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                          "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height,\n"
                          "  durationSeconds, capturedAt, importedAt, description, name, status)\n"
                          "SELECT id || '-' || i, filename, relativePath || i, fileHash || i, fileSize, width, height,\n"
                          "  durationSeconds, capturedAt, importedAt, 'waves', name, status FROM mediaItem, n WHERE id = 'B'")
                          .arg(copies));
        });
        // The rows were written behind the store's back, so its windows have to be told to read
        // again.
        store->reload();
    };
    remake();
    BrowserState &browser = addBrowser();
    // The list is filled some time after the reload. More items than `copies` means that the
    // copies are in, next to the fixture's own clips.
    ASSERT_TRUE(waitUntil([&] { return browser.items().size() > copies; }));
    QSet<QString> many;
    for (const QString &id : column(QStringLiteral("SELECT id FROM mediaItem WHERE id LIKE 'B-%'")).split(QLatin1Char(',')))
        many.insert(id);
    ASSERT_EQ(many.size(), copies);
    browser.copyMetadata(QStringLiteral("A"));
    // Counts the copies that have the rating, the tag and the description all at once. A clip that
    // took just part of the paste is not counted.
    const QString written =
        QStringLiteral("SELECT count(*) FROM mediaItem m JOIN mediaFieldValue v ON v.mediaItemId = m.id AND v.fieldId = %1\n"
                       "JOIN mediaFieldOption o ON o.mediaItemId = m.id AND o.optionId = %2\n"
                       "WHERE m.id LIKE 'B-%' AND v.intValue = 5 AND m.description = 'warm evening light on the sand'")
            .arg(rating)
            .arg(beach);

    // Every pool thread busy: the paste waits for its read, and the window
    // answers meanwhile.
    auto busy = std::make_unique<BusyPool>(workPool());
    browser.pasteMetadata(many);
    EXPECT_FALSE(browser.pendingMetadataPaste()) << "the targets are read off the GUI thread";
    busy->release();
    ASSERT_TRUE(waitUntil([&] { return browser.pendingMetadataPaste().has_value(); }));
    // Keeps a copy of its own, which is used again below after the window's request has been
    // cleared.
    std::optional<MetadataPasteRequest> request = browser.pendingMetadataPaste();
    EXPECT_EQ(request->targetName, QStringLiteral("%1 clips").arg(copies));
    // All copies hold the same text, and the row shows it once and counts the other clips: with
    // 100 copies it would read “waves” and 99 more. The other four rows replace nothing, as the
    // copies have no field values. They are still listed, since the description alone makes the
    // sheet necessary.
    EXPECT_EQ(rowsText(request->changes).toStdString(),
              QStringLiteral("description|Description|“waves” and %1 more\n"
                             "field-%2|Places|-\n"
                             "field-%3|Drone|-\n"
                             "field-%4|Rating|-\n"
                             "field-%5|Notes|-")
                  .arg(copies - 1)
                  .arg(places)
                  .arg(drone)
                  .arg(rating)
                  .arg(notes)
                  .toStdString());
    QSet<QString> all;
    for (const MetadataFieldChange &change : request->changes)
        all.insert(change.id);

    // Paste: written off the GUI thread, in one go.
    {
        // Holds the database's writer until the end of the block. apply() has to return while it
        // is held; if it wrote on this thread, it would wait for the writer. The count of 0 shows
        // that reading still works and that nothing is written yet.
        BusyWriter writer(store->library()->database());
        request->apply(all);
        EXPECT_TRUE(writer.isHeld()) << "the paste waited for the writer";
        EXPECT_EQ(column(written), QStringLiteral("0"));
    }
    // The block has let the writer go, so the paste can now run. The store's flag tells when it is
    // done.
    ASSERT_TRUE(waitUntil([&] { return !store->isWritingValues(); }));
    EXPECT_EQ(column(written), QString::number(copies));
    EXPECT_FALSE(store->presentedError());

    // Again, the library closed at once: the close finishes the write.
    browser.setPendingMetadataPaste(std::nullopt);
    // Back to copies described "waves". Their values and tags are then deleted by name, so that
    // the count starts at 0 whatever the first paste left behind.
    remake();
    store->library()->database()->write([&](Connection &c) {
        c.execute(QStringLiteral("DELETE FROM mediaFieldValue WHERE mediaItemId LIKE 'B-%'"));
        c.execute(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId LIKE 'B-%'"));
    });
    EXPECT_EQ(column(written), QStringLiteral("0"));
    request->apply(all);
    // Closes without waiting for the write. If close() did not finish it, the count after opening
    // the same file again would fall short.
    store->close();
    store->open(libraryPath);
    EXPECT_EQ(column(written), QString::number(copies));
}

TEST_F(BrowserStateMetadataTest, OneTargetIsNamedInQuotes)
{
    BrowserState &browser = addBrowser();
    browser.copyMetadata(QStringLiteral("A"));
    // The unknown id drops out, so one clip is left. It is then called by its name in quotes and
    // not counted as "1 clips".
    browser.pasteMetadata({QStringLiteral("B"), QStringLiteral("gone")});
    ASSERT_TRUE(browser.pendingMetadataPaste());
    EXPECT_EQ(browser.pendingMetadataPaste()->targetName, QStringLiteral("“Mountain sunrise”"));
}

TEST_F(BrowserStateMetadataTest, APayloadOfAnotherLibraryPastesNothing)
{
    BrowserState &browser = addBrowser();
    browser.copyMetadata(QStringLiteral("A"));
    EXPECT_TRUE(BrowserState::canPasteMetadata(MetadataClipboard::shared().payload(), *store));

    // The same ids and property ids, in another library.
    store->open(writeFixtureLibrary());
    EXPECT_FALSE(BrowserState::canPasteMetadata(MetadataClipboard::shared().payload(), *store));
    browser.pasteMetadata({QStringLiteral("B"), QStringLiteral("E")});
    EXPECT_FALSE(browser.pendingMetadataPaste());
    // E has the 5 from its own fixture data and B still has its 3, so neither was written to.
    EXPECT_EQ(valueOf(QStringLiteral("E"), rating, "intValue"), QStringLiteral("5"));
    EXPECT_EQ(valueOf(QStringLiteral("B"), rating, "intValue"), QStringLiteral("3"));
    // The store refuses as well when asked directly, so the rule does not hang on the window's
    // check.
    EXPECT_TRUE(store->metadataChanges(*MetadataClipboard::shared().payload(), store->resolveEntries({QStringLiteral("B")}))
                    .isEmpty());
}

TEST_F(BrowserStateMetadataTest, ContextMenuRules)
{
    // An empty clipboard gives nothing to paste, even with a library open.
    EXPECT_FALSE(BrowserState::canPasteMetadata(std::nullopt, *store));
    struct Case
    {
        qsizetype targets;
        const char *title;
    };
    // The count appears from two targets on. None and one share the plain title.
    for (const Case &c : {Case{0, "Paste Metadata"}, Case{1, "Paste Metadata"}, Case{2, "Paste Metadata onto 2 Items"},
                          Case{12, "Paste Metadata onto 12 Items"}})
        EXPECT_EQ(BrowserState::pasteMetadataTitle(c.targets), QLatin1String(c.title)) << c.targets;
}

} // namespace
