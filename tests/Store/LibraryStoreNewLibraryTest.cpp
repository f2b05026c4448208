// Creating a library from the New Library sheet's draft, and reading
// another library's properties as draft cards without touching it.
#include "Store/LibraryStoreFixture.h"

#include "Database/Migrator.h"
#include "Library/LibraryFolder.h"
#include "Library/LibrarySettings.h"
#include "Media/LibraryService.h"
#include "Models/Field.h"
#include "Models/FieldOption.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFile>
#include <sqlite3.h>

using namespace frondel;
using namespace frondel::test;

namespace {

using Tag = ProposedProperty::Tag;

// Sets just what the cards have in common and leaves the other members at their defaults; a test
// changes the ones it is about, such as kept or multiline.
ProposedProperty card(const QString &name, FieldType type, QList<Tag> tags = {})
{
    ProposedProperty p;
    p.name = name;
    p.type = type;
    p.tags = std::move(tags);
    return p;
}

// The description is built from the name before any trimming. For " Intense " it reads " Intense
// applies", with two spaces, which lets a test tell which of two tags with the same trimmed name
// was kept.
Tag tag(const QString &name, std::optional<QString> color = std::nullopt)
{
    Tag t;
    t.name = name;
    t.colorHex = std::move(color);
    t.description = name + QStringLiteral(" applies");
    return t;
}

// Every file below `root` with the hash of its bytes.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Keys are paths relative to the root, and the map is sorted, so two snapshots of one folder
    // can be compared directly, or by their keys when the contents may differ.
    QMap<QString, QByteArray> files;
    // Hidden and system entries are listed too, so a stray dot file or a new folder shows up as a
    // difference.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A folder has no bytes to hash and keeps this marker, so that its being there is still
        // recorded.
        QByteArray hash = "dir";
        if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
            hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        files.insert(QDir(root).relativeFilePath(path), hash);
    }
    return files;
}

// The tests make the store themselves and start without an open library. What creation wrote is
// read from the database by fields and options, past the store's own catalog, and refusals are
// compared as text through errorOf.
class LibraryStoreNewLibraryTest : public LibraryStoreFixture
{
protected:
    QList<Field> fields() const
    {
        return database()->read([](Connection &c) { return Field::fetch(c, QStringLiteral("ORDER BY sortIndex, id")); });
    }
    // Ordered by id, which shows the tags in the order they were written.
    QList<FieldOption> options(qint64 fieldId) const
    {
        return database()->read(
            [&](Connection &c) { return FieldOption::fetch(c, QStringLiteral("WHERE fieldId = ? ORDER BY id"), fieldId); });
    }

    // Turns whatever fn throws into its message. An empty result means that nothing was thrown, so
    // a test expecting a refusal has to compare the text or check that it isn't empty.
    template <typename Fn>
    QString errorOf(Fn &&fn)
    {
        try {
            fn();
        } catch (...) {
            return describe(std::current_exception());
        }
        return {};
    }
};

TEST_F(LibraryStoreNewLibraryTest, CreatesTheDraftInANewFolder)
{
    makeStore();
    // Two windows, because creating a library has to move both of them to the In Progress shelf,
    // not just one.
    FakeBrowser &one = addBrowser(QStringLiteral("one"));
    FakeBrowser &two = addBrowser(QStringLiteral("two"));
    store->newLibraryDraft = LibraryStore::NewLibraryDraft{std::nullopt, QStringLiteral("gym"), {}, {}};

    ProposedProperty notes = card(QStringLiteral("Notes"), FieldType::Text);
    notes.multiline = true;
    ProposedProperty stars = card(QStringLiteral("Stars"), FieldType::Scale);
    stars.scaleSymbol = ScaleSymbol::Flame;
    stars.aiMode = FieldAIMode::Manual;
    ProposedProperty face = card(QStringLiteral("Face"), FieldType::Boolean);
    face.multiline = true; // only text keeps it
    // A new database brings a Rating property of its own. This card can be written under that name
    // because the empty one is removed first.
    ProposedProperty rating = card(QStringLiteral("Rating"), FieldType::SingleSelect, {tag("Good")});
    rating.description = QStringLiteral("how good");
    ProposedProperty off = card(QStringLiteral("Off"), FieldType::Boolean);
    off.kept = false;
    // Eight cards become five properties. "  Energy " is trimmed, "energy" is dropped as the same
    // name in another case, Off is dropped because it isn't kept, and the Tags card is left out.
    const QList<ProposedProperty> draft{
        card(QStringLiteral("  Energy "), FieldType::SingleSelect,
             {tag(QStringLiteral("Calm"), QStringLiteral("#33AA66")), tag(QStringLiteral("   ")),
              tag(QStringLiteral(" Intense ")), tag(QStringLiteral("Intense"))}),
        card(QStringLiteral("energy"), FieldType::Boolean),
        notes, stars, face, rating, off, card(QStringLiteral("Tags"), FieldType::MultiSelect),
    };
    // The last part of the path doesn't exist yet, so createLibrary has to make the folder.
    const QString folder = makeTempDir(QStringLiteral("new")) + QStringLiteral("/Gym library");
    store->createLibrary(folder, QStringLiteral("  Gym clips. "), draft);

    ASSERT_TRUE(store->library());
    EXPECT_EQ(store->library()->rootPath(), folder);
    EXPECT_EQ(store->libraryDescription(), QStringLiteral("Gym clips."));
    // Success clears the draft. The refusals in the next test leave it in place, so that what was
    // entered isn't lost.
    EXPECT_FALSE(store->newLibraryDraft);
    EXPECT_EQ(one.sidebarSelection(), SidebarSelection::shelf(Shelf::InProgress));
    EXPECT_EQ(two.sidebarSelection(), SidebarSelection::shelf(Shelf::InProgress));
    EXPECT_GE(one.count(QStringLiteral("reloadCounts")), 1);

    const QList<Field> written = fields();
    QStringList names;
    for (const Field &f : written)
        names << f.name;
    // The empty Tags and Rating of a new database go; the cards follow.
    ASSERT_EQ(names, (QStringList{"Energy", "Notes", "Stars", "Face", "Rating"}));
    // Positions run from 0 to 4 without gaps, so they count the properties written and not the
    // places in the draft.
    for (qsizetype i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i].sortIndex, i);
    EXPECT_EQ(written[0].type, FieldType::SingleSelect);
    EXPECT_TRUE(written[1].multiline);
    EXPECT_EQ(written[2].scaleSymbol, ScaleSymbol::Flame);
    EXPECT_EQ(written[2].aiMode, FieldAIMode::Manual);
    EXPECT_FALSE(written[3].multiline);
    EXPECT_EQ(written[4].type, FieldType::SingleSelect);
    EXPECT_EQ(written[4].description, QStringLiteral("how good"));
    // Even the property called Rating is an ordinary one here, with neither a role nor the mark of
    // a built-in.
    for (const Field &f : written)
        EXPECT_FALSE(f.isDefault || f.role);

    const QList<FieldOption> energyTags = options(*written[0].id);
    // Four tags become two: the blank one is dropped, " Intense " is trimmed, and the plain
    // "Intense" after it is a duplicate.
    ASSERT_EQ(energyTags.size(), 2);
    EXPECT_EQ(energyTags[0].name, QStringLiteral("Calm"));
    EXPECT_TRUE(energyTags[0].colorHex);
    EXPECT_EQ(energyTags[1].name, QStringLiteral("Intense"));
    EXPECT_FALSE(energyTags[1].colorHex);
    // The untrimmed description belongs to the first of the two Intense tags, so the first one
    // wins, and trimming touches the name but not the description.
    EXPECT_EQ(energyTags[1].description, QStringLiteral(" Intense  applies"));
    // The catalog was reloaded with the new properties.
    EXPECT_TRUE(std::any_of(store->fields().cbegin(), store->fields().cend(),
                            [](const Field &f) { return f.name == QStringLiteral("Energy"); }));
}

TEST_F(LibraryStoreNewLibraryTest, RefusesALibraryFolderAndABusyStoreWritingNothing)
{
    makeStore();
    const QString existing = makeLibrary();
    // Just the database's bytes are compared here, not the whole folder.
    const QByteArray before = snapshot(existing).value(QStringLiteral("library.db"));
    store->newLibraryDraft = LibraryStore::NewLibraryDraft{existing, QStringLiteral("x"), {}, {}};
    EXPECT_EQ(errorOf([&] { store->createLibrary(existing, QStringLiteral("x"), {}); }),
              existing + QStringLiteral(" is already a library. Open it instead."));
    EXPECT_FALSE(store->library());
    EXPECT_TRUE(store->newLibraryDraft);
    EXPECT_EQ(snapshot(existing).value(QStringLiteral("library.db")), before);

    // A long job holds the slot: the open library keeps its Tags and Rating.
    const QString open = makeLibrary(QStringLiteral("open"));
    store->open(open);
    const qsizetype fieldsBefore = fields().size();
    // Takes the slot a running import or export would hold, without starting one.
    auto job = LibraryStoreTestAccess::takeJobSlot(*store);
    const QString target = makeTempDir(QStringLiteral("target"));
    // Were the check made too late, the Mood card could end up in the open library or a database
    // in the target. The lines below look for both.
    EXPECT_EQ(errorOf([&] { store->createLibrary(target, QStringLiteral("y"), {card(QStringLiteral("Mood"), FieldType::Text)}); }),
              QStringLiteral("Cancel or wait for the running import/export before creating a library."));
    EXPECT_EQ(store->library()->rootPath(), open);
    EXPECT_EQ(fields().size(), fieldsBefore);
    EXPECT_NE(store->libraryDescription(), QStringLiteral("y"));
    EXPECT_TRUE(QDir(target).isEmpty());
    EXPECT_TRUE(store->newLibraryDraft);
    // The slot is handed back so that the store isn't left with a job that nobody will end.
    LibraryStoreTestAccess::endJob(*store, job, false);
}

TEST_F(LibraryStoreNewLibraryTest, SchemaDraftOfAnotherLibraryOnlyReadsIt)
{
    makeStore();
    const QString missing = makeTempDir(QStringLiteral("plain"));
    EXPECT_EQ(errorOf([&] { LibraryStore::schemaDraft(missing); }),
              missing + QStringLiteral(" is not a library (no library.db inside)."));

    // A current library: its loose Tags property gives no card.
    const QString other = makeLibrary(QStringLiteral("other"));
    {
        // The block closes this library before schemaDraft reads the folder.
        Library library = Library::openOrCreate(other);
        library.database()->write([](Connection &c) {
            // Rating has no role and goes; the loose Tags property has one and stays. The empty
            // draft below therefore comes from leaving Tags out, not from an empty catalog.
            c.execute(QStringLiteral("DELETE FROM field WHERE role IS NULL"));
        });
    }
    EXPECT_TRUE(LibraryStore::schemaDraft(other).isEmpty());

    // An older library with a retired still image: the copy is migrated,
    // the folder stays byte for byte (no migration, no moved image, no
    // new folders), and the open library is not touched.
    const QString older = makeTempDir(QStringLiteral("older"));
    {
        // The database is made through SQLite itself and migrated no further than v13, because
        // opening the folder as a library would bring it up to date.
        sqlite3 *handle = nullptr;
        ASSERT_EQ(sqlite3_open_v2((older + QStringLiteral("/library.db")).toUtf8().constData(), &handle,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        Connection c(handle, false);
        AppDatabase::migrator().migrate(c, QStringLiteral("v13"));
        c.execute(QStringLiteral(
            "INSERT INTO mediaItem (id, filename, relativePath, fileHash, mediaType, fileSize, importedAt) VALUES "
            "('11111111-1111-1111-1111-111111111111', 'IMG_1.jpg', '2019/05/a.jpg', 'h1', 'image', 1, "
            "'2019-05-01 10:00:00.000')"));
    }
    // The file sits where the row's relativePath points, so a migration run on the folder itself
    // would have a real image to move.
    ASSERT_TRUE(writeFile(older + QStringLiteral("/originals/2019/05/a.jpg"), "a"));
    const QString open = makeLibrary(QStringLiteral("open"));
    store->open(open);
    // Taken after the other library is opened, so that changes made by opening it don't count as
    // changes made by schemaDraft.
    const auto olderBefore = snapshot(older);
    const auto openBefore = snapshot(open);

    const QList<ProposedProperty> cards = LibraryStore::schemaDraft(older);
    QStringList names;
    for (const ProposedProperty &c : cards)
        names << c.name;
    EXPECT_TRUE(names.contains(QStringLiteral("Rating"))) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Tags")));
    EXPECT_EQ(snapshot(older), olderBefore);
    EXPECT_EQ(store->library()->rootPath(), open);
    // For the open library the file names are compared but not the hashes, since the store has its
    // database in use.
    EXPECT_EQ(snapshot(open).keys(), openBefore.keys());

    // Not a database at all.
    const QString broken = makeTempDir(QStringLiteral("broken"));
    ASSERT_TRUE(writeFile(broken + QStringLiteral("/library.db"), "not sqlite"));
    // Any message will do: the wording for an unreadable database isn't fixed here.
    EXPECT_FALSE(errorOf([&] { LibraryStore::schemaDraft(broken); }).isEmpty());
}

TEST_F(LibraryStoreNewLibraryTest, FolderKindsAndDefaultFolder)
{
    const QString root = makeTempDir(QStringLiteral("kinds"));
    QDir(root).mkpath(QStringLiteral("hidden-only"));
    // A folder holding just a hidden file still counts as empty.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/hidden-only/.directory"), "x"));
    QDir(root).mkpath(QStringLiteral("one-file"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/one-file/clip.mov"), "x"));
    QDir(root).mkpath(QStringLiteral("library"));
    // An empty library.db is enough to make the folder a library: the kind follows from the file
    // being there, not from what is in it.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/library/library.db"), ""));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/file"), "x"));
    using Kind = LibraryFolder::Kind;
    EXPECT_EQ(LibraryFolder::kind(root + QStringLiteral("/hidden-only")), Kind::Empty);
    EXPECT_EQ(LibraryFolder::kind(root + QStringLiteral("/one-file")), Kind::Occupied);
    EXPECT_EQ(LibraryFolder::kind(root + QStringLiteral("/library")), Kind::Library);
    EXPECT_EQ(LibraryFolder::kind(root + QStringLiteral("/missing")), Kind::Missing);
    EXPECT_EQ(LibraryFolder::kind(root + QStringLiteral("/file")), Kind::NotFolder);

    const QString folder = LibraryStore::defaultLibrariesFolder();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Frondel"))) << folder.toStdString();
    // Asking for the default folder gives a path and must not create it.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

} // namespace
