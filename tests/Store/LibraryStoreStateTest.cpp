// The store's state: the browser registry, the sort labels, the entry
// readers, the embedder it chooses and the shape every write takes.
#include "Store/LibraryStoreFixture.h"

#include "Search/Embedding/EmbeddingIndexer.h"
#include "Search/Embedding/SentenceEmbedder.h"
#include "Search/Embedding/WordVectorEmbedder.h"
#include "Support/Error.h"

using namespace frondel;
using namespace frondel::test;

namespace {

// Tests call makeStore() themselves, so several of them can look at the store before a library is
// open. The direction label test makes no store, because it calls a static function.
class LibraryStoreStateTest : public LibraryStoreFixture
{
};

// Points the resources folder elsewhere for one test.
class ResourcesFolder
{
public:
    // The old value is read in the initializer list, before the body overwrites the variable; the
    // other order would save the new path as the old one.
    explicit ResourcesFolder(const QString &path) : m_old(qgetenv("FRONDEL_RESOURCES"))
    {
        qputenv("FRONDEL_RESOURCES", path.toUtf8());
    }
    ~ResourcesFolder() { qputenv("FRONDEL_RESOURCES", m_old); }

private:
    QByteArray m_old;
};

} // namespace

// Building a FakeBrowser with the store is all it takes to register it, and destroying it takes it
// off the list again.
TEST_F(LibraryStoreStateTest, TheFirstRegisteredBrowserBecomesActiveUntilItsWindowCloses)
{
    makeStore();
    EXPECT_EQ(store->activeBrowser(), nullptr);
    // Held by pointer so that it can be destroyed while `second`, registered after it, is still
    // alive.
    auto first = std::make_unique<FakeBrowser>(QStringLiteral("A"), log, store.get());
    FakeBrowser second(QStringLiteral("B"), log, store.get());
    // The second registration does not take the active place from the first.
    EXPECT_EQ(store->activeBrowserID(), first->id());
    EXPECT_EQ(store->activeBrowser(), first.get());
    EXPECT_EQ(store->liveBrowsers(), (QList<BrowserClient *>{first.get(), &second}));

    first.reset();
    EXPECT_EQ(store->activeBrowser(), &second) << "the first remaining live browser";
    EXPECT_EQ(store->liveBrowsers(), QList<BrowserClient *>{&second});

    // Registering a third browser and making it active are two steps; the ID set here must win
    // over the fallback to the first live browser.
    FakeBrowser third(QStringLiteral("C"), log, store.get());
    store->setActiveBrowserID(third.id());
    EXPECT_EQ(store->activeBrowser(), &third);
    // The list keeps the order of registration, so the active browser is not moved to the front.
    EXPECT_EQ(store->liveBrowsers(), (QList<BrowserClient *>{&second, &third}));
}

TEST_F(LibraryStoreStateTest, NoLiveBrowserMeansNoActiveOne)
{
    makeStore();
    {
        // The inner block ends this browser's life while the store goes on, which leaves the
        // registry empty rather than never used.
        FakeBrowser only(QStringLiteral("A"), log, store.get());
        EXPECT_EQ(store->activeBrowser(), &only);
    }
    EXPECT_EQ(store->activeBrowser(), nullptr);
    EXPECT_TRUE(store->liveBrowsers().isEmpty());
}

TEST_F(LibraryStoreStateTest, SortLabelsNameTheKeyOrItsProperty)
{
    makeStore();
    store->open(makeLibrary());
    // With no scale field left, the primary scale key has no property to name and must fall back
    // on "Rating".
    execute(QStringLiteral("DELETE FROM field WHERE type = 'scale'"));
    const qint64 approved = addField(QStringLiteral("Approved"), QStringLiteral("boolean"));
    const qint64 doomed = addField(QStringLiteral("Doomed"), QStringLiteral("text"));
    store->reloadCatalog();
    // The first reload put this field in the catalog and the second takes it out again. The key
    // for `doomed` then holds an id that was once real but has no name, which gives the label
    // "Property".
    execute(QStringLiteral("DELETE FROM field WHERE id = ") + QString::number(doomed));
    store->reloadCatalog();

    const std::pair<ClipSortKey, QString> labels[] = {
        {ClipSortKey::of(ClipSortKey::Kind::Imported), QStringLiteral("Imported")},
        {ClipSortKey::of(ClipSortKey::Kind::Created), QStringLiteral("Created")},
        {ClipSortKey::of(ClipSortKey::Kind::Name), QStringLiteral("Name")},
        {ClipSortKey::of(ClipSortKey::Kind::Duration), QStringLiteral("Duration")},
        {ClipSortKey::of(ClipSortKey::Kind::Size), QStringLiteral("File size")},
        {ClipSortKey::of(ClipSortKey::Kind::Pixels), QStringLiteral("Dimensions")},
        {ClipSortKey::of(ClipSortKey::Kind::Relevance), QStringLiteral("Relevance")},
        {ClipSortKey::of(ClipSortKey::Kind::PrimaryScale), QStringLiteral("Rating")},
        {ClipSortKey::boolean(approved), QStringLiteral("Approved")},
        {ClipSortKey::text(doomed), QStringLiteral("Property")},
    };
    for (const auto &[key, label] : labels) {
        EXPECT_EQ(store->sortLabel(ClipSortOrder{key, true}), label) << int(key.kind());
        EXPECT_EQ(store->sortLabel(ClipSortOrder{key, false}), label) << "the direction does not matter";
    }

    // Now that a scale field exists, the same key that answered "Rating" above takes the field's
    // own name.
    addField(QStringLiteral("Stars"), QStringLiteral("scale"), -5);
    store->reloadCatalog();
    EXPECT_EQ(store->sortLabel(ClipSortOrder{ClipSortKey::of(ClipSortKey::Kind::PrimaryScale), false}),
              QStringLiteral("Stars"));
}

// The pair holds the descending label first and the ascending one second. For a name that is Z to
// A, then A to Z.
TEST_F(LibraryStoreStateTest, DirectionLabelsGoDescendingFirst)
{
    using Kind = ClipSortKey::Kind;
    // The 3 is just a field id to build the key with. No catalog is loaded, so the labels of field
    // keys can depend only on the kind of key.
    const std::tuple<ClipSortKey, const char16_t *, const char16_t *> cases[] = {
        {ClipSortKey::of(Kind::Imported), u"Newest first", u"Oldest first"},
        {ClipSortKey::of(Kind::Created), u"Newest first", u"Oldest first"},
        {ClipSortKey::of(Kind::Name), u"Z\u2013A", u"A\u2013Z"},
        {ClipSortKey::text(3), u"Z\u2013A", u"A\u2013Z"},
        {ClipSortKey::tags(3), u"Z\u2013A", u"A\u2013Z"},
        {ClipSortKey::of(Kind::Duration), u"Longest first", u"Shortest first"},
        {ClipSortKey::of(Kind::Size), u"Largest first", u"Smallest first"},
        {ClipSortKey::of(Kind::Pixels), u"Largest first", u"Smallest first"},
        {ClipSortKey::scale(3), u"Highest first", u"Lowest first"},
        {ClipSortKey::of(Kind::PrimaryScale), u"Highest first", u"Lowest first"},
        {ClipSortKey::boolean(3), u"Yes first", u"No first"},
        {ClipSortKey::of(Kind::Relevance), u"Best match first", u"Worst match first"},
    };
    for (const auto &[key, descending, ascending] : cases) {
        const auto labels = LibraryStore::directionLabels(key);
        EXPECT_EQ(labels.first, QString::fromUtf16(descending)) << int(key.kind());
        EXPECT_EQ(labels.second, QString::fromUtf16(ascending)) << int(key.kind());
    }
}

TEST_F(LibraryStoreStateTest, EntryReadersAnswerInIdOrderAndSkipWhatIsMissing)
{
    makeStore();
    // Without an open library the readers answer as they do for a missing clip: no entry, or an
    // empty list.
    EXPECT_FALSE(store->entry(QStringLiteral("X")).has_value());
    EXPECT_TRUE(store->resolveEntries({QStringLiteral("X")}).isEmpty());

    store->open(makeLibrary());
    const QString one = addClip(QStringLiteral("One"));
    const QString two = addClip(QStringLiteral("Two"));
    // Which of the two clips gets the smaller id is not assumed, so the expected order is worked
    // out from the ids.
    const QString low = std::min(one, two);
    const QString high = std::max(one, two);

    // The ids are asked for in the order high, missing, low. The answer is low, high, with no gap
    // for the missing one.
    const QList<LibraryEntry> entries = store->resolveEntries({high, QStringLiteral("NO-SUCH-CLIP"), low});
    // An assertion that stops the test, because the next lines index into the list.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].id(), low);
    EXPECT_EQ(entries[1].id(), high);
    EXPECT_TRUE(store->resolveEntries({}).isEmpty());

    ASSERT_TRUE(store->entry(one).has_value());
    EXPECT_EQ(store->entry(one)->clip.name, QStringLiteral("One"));
    EXPECT_FALSE(store->entry(QStringLiteral("NO-SUCH-CLIP")).has_value());

    // A read that fails answers like a missing clip, without an alert.
    execute(QStringLiteral("DROP TABLE highlight"));
    EXPECT_FALSE(store->entry(one).has_value());
    EXPECT_TRUE(store->resolveEntries({one}).isEmpty());
    EXPECT_FALSE(store->presentedError().has_value());
}

TEST_F(LibraryStoreStateTest, TheEmbedderIsTheGivenOneOrChosenByTheResources)
{
    makeStore();
    // The fixture's store was given its own embedder, so the resources folder has no say in it.
    EXPECT_EQ(store->embeddings().embedder().modelID(), QStringLiteral("hash-words/1")) << "the test's own";
    store.reset();

    const QString withModel = makeTempDir(QStringLiteral("resources"));
    // Both files hold plain words instead of a real model, so the choice can rest only on the
    // files being there.
    writeFile(withModel + QStringLiteral("/") + QLatin1String(SentenceEmbedder::kModelFile), "model");
    writeFile(withModel + QStringLiteral("/") + QLatin1String(SentenceEmbedder::kVocabularyFile), "vocabulary");
    const QString withoutModel = makeTempDir(QStringLiteral("resources"));
    // The vocabulary is left out here: a model file alone must not select the sentence embedder.
    writeFile(withoutModel + QStringLiteral("/") + QLatin1String(SentenceEmbedder::kModelFile), "model only");

    const std::pair<QString, bool> cases[] = {{withModel, true}, {withoutModel, false}};
    for (const auto &[folder, sentence] : cases) {
        // Declared before the store so that the variable is set when the store chooses, and, since
        // locals are destroyed in reverse order, restored only after the store is gone.
        ResourcesFolder resources(folder);
        LibraryStore chosen;
        Embedder &embedder = chosen.embeddings().embedder();
        // The two casts must give opposite answers, so each folder leads to one of the two
        // embedders and not to some third kind.
        EXPECT_EQ(dynamic_cast<SentenceEmbedder *>(&embedder) != nullptr, sentence) << folder.toStdString();
        EXPECT_EQ(dynamic_cast<WordVectorEmbedder *>(&embedder) != nullptr, !sentence) << folder.toStdString();
    }
}

TEST_F(LibraryStoreStateTest, EveryWriteHasOneShape)
{
    makeStore();
    bool ran = false;
    // Shared by the call without a library, the failing write and the dropped failure. It must
    // still be 0 at the end; the successful write counts through its own lambda.
    int republished = 0;
    const auto republish = [&] { ++republished; };

    // Without a library nothing runs.
    EXPECT_FALSE(LibraryStoreTestAccess::performWrite(
        *store, QStringLiteral("Couldn't Rename Tag"), [&](Connection &) { ran = true; }, republish));
    EXPECT_FALSE(ran);

    store->open(makeLibrary());
    const qint64 loose = database()->write([](Connection &c) { return Field::tagsFieldId(c); });

    // A failure rolls the whole transaction back, shows one alert and
    // republishes nothing.
    const bool failed = LibraryStoreTestAccess::performWrite(
        *store, QStringLiteral("Couldn't Rename Tag"),
        [&](Connection &c) {
            // This insert goes through before the throw, as the alert carries the thrown text and
            // not an SQL error. The count of 0 below therefore shows a rollback, not an insert
            // that never happened.
            c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, 'half')"), loose);
            throw Error(QStringLiteral("The tag is gone."));
        },
        republish);
    EXPECT_FALSE(failed);
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Rename Tag"));
    EXPECT_EQ(store->presentedError()->message, QStringLiteral("The tag is gone."));
    EXPECT_EQ(republished, 0);
    // Falls back to -1 when the query gives no number, so a missing answer cannot pass for a count
    // of 0.
    const auto halfCount = [&] {
        return database()->read([](Connection &c) {
            return c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE name = 'half'")).value_or(-1);
        });
    };
    EXPECT_EQ(halfCount(), 0);

    // Success commits before republishing, so the republishing reads see it.
    store->setPresentedError(std::nullopt);
    // Starts at -1, which tells a callback that never ran from one that ran too early and read 0.
    qint64 seenByRepublish = -1;
    EXPECT_TRUE(LibraryStoreTestAccess::performWrite(
        *store, QStringLiteral("Couldn't Rename Tag"),
        [&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, 'half')"), loose);
        },
        [&] { seenByRepublish = halfCount(); }));
    EXPECT_EQ(seenByRepublish, 1);
    EXPECT_FALSE(store->presentedError().has_value());

    // The few writes whose failure is dropped show nothing.
    EXPECT_FALSE(LibraryStoreTestAccess::performWriteDroppingFailure(
        *store, [](Connection &c) { c.execute(QStringLiteral("INSERT INTO noSuchTable VALUES (1)")); }, republish));
    EXPECT_FALSE(store->presentedError().has_value());
    EXPECT_EQ(republished, 0);
}

TEST_F(LibraryStoreStateTest, PublishedValuesNotifyOnlyWhenTheyChange)
{
    makeStore();
    const AppError error = AppError::make(QStringLiteral("Busy"), QStringLiteral("m"));
    // Of the three calls only two notify: setting the error and clearing it. The middle call
    // passes the same object again, which is no change.
    store->setPresentedError(error);
    store->setPresentedError(error);
    store->setPresentedError(std::nullopt);
    EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("store.presentedErrorChanged"),
                                      QStringLiteral("store.presentedErrorChanged")}));
    // A new error with the same texts is a new alert.
    store->setPresentedError(AppError::make(QStringLiteral("Busy"), QStringLiteral("m")));
    // Each call to make gives an error that differs from the one before, even with equal texts, so
    // both calls notify and the log holds two lines.
    store->setPresentedError(AppError::make(QStringLiteral("Busy"), QStringLiteral("m")));
    EXPECT_EQ(takeLog().size(), 2);
}
