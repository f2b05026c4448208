// The AI usage log and import defaults in the store.
#include "Store/LibraryStoreEditFixture.h"

#include "Models/AICall.h"

#include <QTimeZone>

using namespace frondel;
using namespace frondel::test;

namespace {

// Exercises the store's AI usage log and its import defaults, each test on a library that SetUp
// opens. Calls go in through recordAICall and are read back from the database, next to the
// revision counter that rises with them. The defaults are checked through SQL rows, tags, the
// event log and the presented error, so a test sees both what was written and which notifications
// went out.
class LibraryStoreUsageTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
    }

    // The id and the optional members stay unset, so a test adds just what it needs. The time is a
    // whole second in UTC, so a stored copy can compare equal without a lost fraction or a zone
    // difference.
    static AICall call()
    {
        AICall c;
        c.at = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
        c.kind = AICall::Kind::Search;
        c.subject = QStringLiteral("sunset at the beach");
        c.model = QStringLiteral("gemini-2.5-flash");
        c.inputTokens = 120;
        c.outputTokens = 30;
        return c;
    }

    // Reads the table itself rather than anything the store holds. The tests rely on the order:
    // the last element is taken as the newest call.
    QList<AICall> storedCalls() const
    {
        return database()->read([](Connection &c) { return AICall::fetchAll(c); });
    }
};

TEST_F(LibraryStoreUsageTest, EachCallIsOneRowAndOneRevision)
{
    const AICall request = call();
    store->recordAICall(request);
    store->recordAICall(request);
    EXPECT_EQ(store->aiUsageRevision(), 2);
    const QList<AICall> stored = storedCalls();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NE(stored.at(0).id, stored.at(1).id);
    // The id is given when the row is stored, so it is copied over before the two calls are
    // compared as a whole.
    AICall expected = request;
    expected.id = stored.at(0).id;
    EXPECT_EQ(stored.at(0), expected) << "absent optionals are stored as NULL and read back absent";
    EXPECT_EQ(rows(QStringLiteral("SELECT kind, clipId, costUSD, durationMs, error FROM aiCall LIMIT 1")),
              QStringList{QStringLiteral("search|∅|∅|∅|∅")});

    AICall full = call();
    full.kind = AICall::Kind::Tag;
    full.clipId = QStringLiteral("CLIP");
    full.inputRate = 0.3;
    full.outputRate = 2.5;
    full.costUSD = 0.000111;
    full.durationMs = 4200;
    full.error = QStringLiteral("generate: quota");
    store->recordAICall(full);
    full.id = storedCalls().last().id;
    EXPECT_EQ(storedCalls().last(), full);
}

TEST_F(LibraryStoreUsageTest, ALostRowStillRaisesTheRevision)
{
    AICall taken = call();
    // The first call gets id 1, so this one clashes with it and its row is lost. One row remains,
    // yet the revision counts both attempts and reaches 2.
    taken.id = 1;
    store->recordAICall(call());
    store->recordAICall(taken);
    EXPECT_EQ(storedCalls().size(), 1);
    EXPECT_EQ(store->aiUsageRevision(), 2);
    EXPECT_FALSE(store->presentedError()) << "usage bookkeeping never interrupts with an alert";

    store->close();
    store->recordAICall(call());
    EXPECT_EQ(store->aiUsageRevision(), 2) << "nothing without a library";
}

TEST_F(LibraryStoreUsageTest, ApplyClipDefaults)
{
    const QString beach = addClip(QStringLiteral("Beach"));
    const QString city = addClip(QStringLiteral("City"), QStringLiteral("old"));
    const qint64 calm = addTag(1, QStringLiteral("calm"));
    const QString described = QStringLiteral("SELECT description FROM mediaItem ORDER BY name");
    addBrowser(QStringLiteral("A"));

    // Nothing to do: no write, no alert, no republishing.
    ClipDefaults blank;
    // Nothing but whitespace counts as no description, so "old" on City survives.
    blank.description = QStringLiteral(" \n\t ");
    store->applyClipDefaults(blank, {beach, city});
    ClipDefaults defaults;
    defaults.tagIDs = {calm, 9999};
    defaults.values.insert(2, PropertyValue::integer(3));
    defaults.description = QStringLiteral("  shot on the coast \n");
    // The defaults are full this time but the clip list is empty, which must be just as silent.
    store->applyClipDefaults(defaults, {});
    EXPECT_EQ(rows(described), (QStringList{QString(), QStringLiteral("old")}));
    EXPECT_TRUE(takeLog().isEmpty());

    // A tag that no longer exists is skipped without an error.
    store->applyClipDefaults(defaults, {beach, city});
    // The text is trimmed at both ends, and it replaces a description the clip already had.
    EXPECT_EQ(rows(described), (QStringList{QStringLiteral("shot on the coast"), QStringLiteral("shot on the coast")}));
    EXPECT_EQ(tagsOf(beach), QStringList{QStringLiteral("Tags:calm")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM mediaFieldValue WHERE fieldId = 2 AND intValue = 3")),
              QStringList{QStringLiteral("2")});
    EXPECT_FALSE(store->presentedError());
    EXPECT_TRUE(takeLog().isEmpty()) << "the import republishes, not this";

    // A failure after the description: what was written stays.
    failWrites(QStringLiteral("mediaFieldValue"), QStringLiteral("INSERT"));
    const QString dunes = addClip(QStringLiteral("Dunes"));
    store->applyClipDefaults(defaults, {dunes});
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Apply Properties"));
    EXPECT_TRUE(errorMessage().contains(QStringLiteral("disk on fire")));
    EXPECT_EQ(entryOf(dunes).clip.description, QStringLiteral("shot on the coast"));
    EXPECT_TRUE(tagsOf(dunes).isEmpty());
}

} // namespace
