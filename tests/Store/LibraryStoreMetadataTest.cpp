// The store's side of a metadata paste: the payload, the rows a paste would
// make with their wording, and writing the chosen rows.
#include "Store/LibraryStoreEditFixture.h"

using namespace frondel;
using namespace frondel::test;

namespace {

// Checks what a metadata paste offers and writes, against a library whose catalog is fixed in
// makeCatalog. Clips, tag links and value rows are put in directly, then the source clip becomes a
// payload, the payload is compared with the targets to give change rows, and a chosen part of
// those rows is applied. The row tests see the changes as text from changesText, while the apply
// test reads the database back. The ids in the members belong to the library that is open, so
// opening another one means calling makeCatalog again before they are used.
class LibraryStoreMetadataTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
        makeCatalog();
        browser = &addBrowser(QStringLiteral("browser"));
    }

    void makeCatalog()
    {
        // The last argument is the property's position, and the row-order case relies on it. The
        // scale is called Score because a new library already has a property named Rating.
        mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"), 1);
        approved = addField(QStringLiteral("Approved"), QStringLiteral("boolean"), 2);
        notes = addField(QStringLiteral("Notes"), QStringLiteral("text"), 3);
        rating = addField(QStringLiteral("Score"), QStringLiteral("scale"), 4);
        // The mixed case is deliberate: by code point the capitals come first (Mango, Zebra,
        // apple), where an order that ignores case would give apple, Mango, Zebra.
        calm = addTag(mood, QStringLiteral("calm"));
        zebra = addTag(mood, QStringLiteral("Zebra"));
        apple = addTag(mood, QStringLiteral("apple"));
        mango = addTag(mood, QStringLiteral("Mango"));
    }

    // Writes the row by SQL, past the store. The literal goes into the statement as it stands, so
    // a text value must bring its own single quotes, as in 'tide', while a number or a yes/no is
    // bare.
    void setValue(const QString &clip, qint64 field, const QString &column, const QString &literal)
    {
        execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, %1) VALUES ('%2', %3, %4)")
                    .arg(column, clip)
                    .arg(field)
                    .arg(literal));
    }
    // Keeps the order of the ids, which matters because the wording quotes the first differing
    // target.
    QList<LibraryEntry> entries(const QStringList &ids) const
    {
        QList<LibraryEntry> list;
        for (const QString &id : ids)
            list << entryOf(id);
        return list;
    }
    QString changesText(const QString &source, const QStringList &targets)
    {
        // The rows were just written behind the store, so it is left to settle before the payload
        // and the changes are read.
        settle();
        const QList<MetadataFieldChange> changes = store->metadataChanges(store->metadataPayload(entryOf(source)),
                                                                          entries(targets));
        QStringList out;
        for (const MetadataFieldChange &c : changes) {
            // The description row is known by its id and a property row by its label. A row that
            // replaces nothing prints "-", so "Approved: -" is a row on offer, while an empty
            // result means there is no row at all.
            const QString id = c.id == QStringLiteral("description") ? c.id : c.label;
            out << id + QStringLiteral(": ") + c.replaces.value_or(QStringLiteral("-"));
        }
        return out.join(QStringLiteral("\n"));
    }

    qint64 mood = 0, approved = 0, notes = 0, rating = 0;
    qint64 calm = 0, zebra = 0, apple = 0, mango = 0;
    FakeBrowser *browser = nullptr;
};

TEST_F(LibraryStoreMetadataTest, RowsAndTheirWording)
{
    struct Case
    {
        const char *what;
        std::function<QString()> run;
        const char *expected;
    };
    const Case cases[] = {
        {"the description: equal targets are unchanged, empty ones replace nothing",
         [this] {
             const QString source = addClip(QStringLiteral("s"), QStringLiteral("Sunset over the bay"));
             // A braced list is evaluated left to right, so the clips are made in the order a, b,
             // c. Clip a equals the source and b has no description, which leaves c as the one
             // text to be replaced.
             return changesText(source, {addClip(QStringLiteral("a"), QStringLiteral("Sunset over the bay")),
                                           addClip(QStringLiteral("b")),
                                           addClip(QStringLiteral("c"), QStringLiteral("Foggy pier"))});
         },
         "description: “Foggy pier”"},
        {"five differing descriptions: the first, cut at 40 characters, and a count",
         [this] {
             const QString source = addClip(QStringLiteral("s"), QStringLiteral("New"));
             // 41 user-perceived characters, the first of them two code units.
             const QString long41 = QStringLiteral("e\u0301") + QString(40, QLatin1Char('x'));
             // The long text is 42 code units but 41 characters as a reader counts them. Cutting
             // at 40 characters keeps the accented e and 39 of the 40 x; a cut by code units would
             // keep one x fewer.
             QStringList targets{addClip(QStringLiteral("t0"), long41)};
             // Four more targets with different texts make five in all: the first is quoted and
             // the rest become "and 4 more".
             for (int i = 1; i < 5; ++i)
                 targets << addClip(QStringLiteral("t%1").arg(i), QStringLiteral("old %1").arg(i));
             return changesText(source, targets);
         },
         "description: “e\u0301xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…” and 4 more"},
        {"a source without description, tags or values offers nothing",
         [this] {
             // The target has a description, yet no row is offered, because an empty source has
             // nothing to paste over it.
             return changesText(addClip(QStringLiteral("s")), {addClip(QStringLiteral("a"), QStringLiteral("x"))});
         },
         ""},
        {"tags: equal sets are unchanged; lost tags named in code-point order",
         [this] {
             const QString source = addClip(QStringLiteral("s"));
             link(source, calm);
             const QString same = addClip(QStringLiteral("a"));
             link(same, calm);
             const QString more = addClip(QStringLiteral("b"));
             // This clip also carries calm, which the source has too, so calm is missing from the
             // lost tags.
             for (const qint64 tag : {calm, zebra, apple, mango})
                 link(more, tag);
             return changesText(source, {same, more});
         },
         "Mood: Mood: Mango, Mood: Zebra, Mood: apple"},
        {"tags: every target already carries them",
         [this] {
             const QString source = addClip(QStringLiteral("s"));
             link(source, calm);
             const QString same = addClip(QStringLiteral("a"));
             link(same, calm);
             return changesText(source, {same});
         },
         ""},
        {"yes/no: one target holds No, another nothing",
         [this] {
             const QString source = addClip(QStringLiteral("s"));
             setValue(source, approved, QStringLiteral("boolValue"), QStringLiteral("1"));
             const QString no = addClip(QStringLiteral("a"));
             setValue(no, approved, QStringLiteral("boolValue"), QStringLiteral("0"));
             // The second target has no value row. It adds nothing to the wording, so the row says
             // No and not a mix of No and a dash.
             return changesText(source, {no, addClip(QStringLiteral("b"))});
         },
         "Approved: No"},
        {"yes/no: every target holds nothing",
         [this] {
             const QString source = addClip(QStringLiteral("s"));
             setValue(source, approved, QStringLiteral("boolValue"), QStringLiteral("1"));
             // The target still differs from the source, so the row is offered although it
             // replaces nothing.
             return changesText(source, {addClip(QStringLiteral("a"))});
         },
         "Approved: -"},
        {"scale: distinct replaced values only",
         [this] {
             const QString source = addClip(QStringLiteral("s"));
             setValue(source, rating, QStringLiteral("intValue"), QStringLiteral("4"));
             QStringList targets;
             // With 4 in the source, the first target is unchanged and the other two both lose a
             // 2, which is named once. The clips share a name, so the value is attached through
             // the id that addClip returned.
             for (const char *v : {"4", "2", "2"}) {
                 targets << addClip(QStringLiteral("t"));
                 setValue(targets.last(), rating, QStringLiteral("intValue"), QLatin1String(v));
             }
             return changesText(source, targets);
         },
         "Score: 2"},
        {"text: a blank source value is no value (a paste never clears)",
         [this] {
             const QString source = addClip(QStringLiteral("s"));
             setValue(source, notes, QStringLiteral("textValue"), QStringLiteral("'  \n '"));
             const QString target = addClip(QStringLiteral("a"));
             setValue(target, notes, QStringLiteral("textValue"), QStringLiteral("'keep me'"));
             return changesText(source, {target});
         },
         ""},
        {"rows in catalog order: description, select properties, then values",
         [this] {
             const QString source = addClip(QStringLiteral("s"), QStringLiteral("d"));
             link(source, calm);
             setValue(source, rating, QStringLiteral("intValue"), QStringLiteral("3"));
             setValue(source, notes, QStringLiteral("textValue"), QStringLiteral("'tide'"));
             // The values are written in the order Score, Notes, Approved, so the expected order
             // can't come from the order of insertion. The 0 also shows that No counts as a value
             // to paste, unlike a missing row.
             setValue(source, approved, QStringLiteral("boolValue"), QStringLiteral("0"));
             return changesText(source, {addClip(QStringLiteral("a"))});
         },
         "description: -\nMood: -\nApproved: -\nNotes: -\nScore: -"},
    };
    // A new library for each case keeps clips and values of one case out of the next. The catalog
    // is made again because the stored ids must be those of the library now open.
    for (const Case &c : cases) {
        store->open(makeLibrary());
        makeCatalog();
        EXPECT_EQ(c.run().toStdString(), std::string(c.expected)) << c.what;
    }
}

TEST_F(LibraryStoreMetadataTest, ApplyWritesOnlyTheGivenRows)
{
    const QString source = addClip(QStringLiteral("s"), QStringLiteral("Sunset"));
    link(source, calm);
    setValue(source, rating, QStringLiteral("intValue"), QStringLiteral("5"));
    const QString target = addClip(QStringLiteral("t"), QStringLiteral("Old"));
    link(target, calm);
    link(target, zebra);
    setValue(target, rating, QStringLiteral("intValue"), QStringLiteral("1"));
    settle();
    const MetadataPayload payload = store->metadataPayload(entryOf(source));
    const QList<MetadataFieldChange> changes = store->metadataChanges(payload, {entryOf(target)});
    // Description, Mood and Score differ, in that order, and the steps below pick rows by
    // position, so the test stops here if the count is off.
    ASSERT_EQ(changes.size(), 3);

    // The description row alone: properties stay.
    store->applyMetadata(payload, {entryOf(target)}, {changes.at(0)});
    // The status is read along with the text because a paste counts as an edit and leaves the clip
    // a draft.
    EXPECT_EQ(rows(QStringLiteral("SELECT description, status FROM mediaItem WHERE id = '%1'").arg(target)),
              QStringList{QStringLiteral("Sunset|draft")});
    EXPECT_EQ(tagsOf(target), (QStringList{QStringLiteral("Mood:Zebra"), QStringLiteral("Mood:calm")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT intValue FROM mediaFieldValue WHERE mediaItemId = '%1'").arg(target)),
              QStringList{QStringLiteral("1")});

    // The tag row: the extra tag goes, the shared one stays.
    store->applyMetadata(payload, {entryOf(target)}, {changes.at(1)});
    // Score's row is not handed over in this test, so the target's rating of 1 is not pasted over
    // with 5.
    EXPECT_EQ(tagsOf(target), QStringList{QStringLiteral("Mood:calm")});

    // No rows at all still refreshes the windows and counts.
    browser->takeCalls();
    store->applyMetadata(payload, {entryOf(target)}, {});
    // The calls were drained just before, so these two come from the paste without rows alone.
    EXPECT_EQ(browser->takeCalls(), (QStringList{QStringLiteral("reload"), QStringLiteral("reloadCounts")}));
    EXPECT_FALSE(store->presentedError());
}

} // namespace
