// Search documents read from the database: which clips, in which order,
// what each property contributes, and the texts the word index and the
// sentence model then see.
#include "Query/ClipQueryFixture.h"

#include "Query/ClipQuery.h"

namespace frondel::test {
namespace {

using Target = FilterNode::TextTarget;

// One document as a few readable lines.
QString describe(const ClipDocument &d)
{
    QString out = d.id + QStringLiteral(" | ") + d.document.name + QStringLiteral(" | ") + d.document.filename
                  + QStringLiteral(" | ") + d.document.description + QLatin1Char('\n');
    // Properties are printed in the order the document holds them, so comparing the text checks
    // their order as well as their contents.
    for (const SemanticDocument::Property &p : d.document.properties) {
        out += QStringLiteral("  ") + p.name + QStringLiteral(" (") + p.description + QStringLiteral(")")
               + (p.isText ? QStringLiteral(" text") : QString()) + QStringLiteral(": ")
               + p.values.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    // The line is left out when there are no highlights, so a document without them ends after its
    // properties.
    if (!d.document.highlightNames.isEmpty())
        out += QStringLiteral("  highlights: ") + d.document.highlightNames.join(QStringLiteral("; "))
               + QLatin1Char('\n');
    return out;
}

// Fills the database with three clips whose order differs by insertion (OLD, SUN, BLANK), by
// import date (OLD, BLANK, SUN) and by id (BLANK, OLD, SUN). A result in the wrong order therefore
// can't pass by chance.
class SemanticDocumentReaderTest : public ClipQueryFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the helpers below write to its
        // database.
        ClipQueryFixture::SetUp();
        // An archived clip, which is still expected in a full read. It sets no file name, so the
        // expected text shows the fixture's "clip.mov".
        ClipRow old;
        old.id = QStringLiteral("OLD");
        old.name = QStringLiteral("Old one");
        old.status = QStringLiteral("archive");
        old.importedAt = utc("2020-01-01 00:00:00");
        addClip(old);

        ClipRow sunset;
        sunset.id = QStringLiteral("SUN");
        sunset.name = QStringLiteral("Sunset");
        sunset.filename = QStringLiteral("IMG_2.MOV");
        sunset.description = QStringLiteral("Drone over the bay");
        sunset.importedAt = utc("2024-01-01 00:00:00");
        addClip(sunset);

        // Name and description hold only spaces. The document keeps them as they are, and the
        // search and embedding texts have to deal with them.
        ClipRow blank;
        blank.id = QStringLiteral("BLANK");
        blank.name = QStringLiteral("  ");
        blank.filename = QStringLiteral("IMG_1.MOV");
        blank.description = QStringLiteral("   ");
        blank.importedAt = utc("2022-06-01 00:00:00");
        addClip(blank);

        // The number after the type sets the order of the properties: the three fields with 0 come
        // before Places with 1 and Notes with 5. Among equal numbers "Mood" is expected before
        // "mood", although "mood" is added first.
        const qint64 places = addField(QStringLiteral("Places"), QStringLiteral("multiSelect"), 1,
                                       QStringLiteral("Where it was shot"));
        const qint64 mood = addField(QStringLiteral("mood"), QStringLiteral("boolean"), 0);
        const qint64 moodUpper = addField(QStringLiteral("Mood"), QStringLiteral("scale"), 0);
        const qint64 tone = addField(QStringLiteral("tone"), QStringLiteral("text"), 0);
        notes = addField(QStringLiteral("Notes"), QStringLiteral("text"), 5);
        const qint64 empty = addField(QStringLiteral("Empty"), QStringLiteral("text"), 6);
        const qint64 unset = addField(QStringLiteral("Unset"), QStringLiteral("boolean"), 7);

        // Tagged in the reverse of the expected order: the values are read back as "Alps, beach".
        tag(QStringLiteral("SUN"), addTag(places, QStringLiteral("beach")));
        tag(QStringLiteral("SUN"), addTag(places, QStringLiteral("Alps")));
        // False and 0 are real values and must show up as "no" and "0 of 5", not be taken for
        // unset.
        setBool(QStringLiteral("SUN"), mood, false);
        setInt(QStringLiteral("SUN"), moodUpper, 0);
        setText(QStringLiteral("SUN"), tone, QStringLiteral("  warm "));
        setText(QStringLiteral("SUN"), notes, QStringLiteral("golden light"));
        // Empty and Unset both get a stored value here, yet neither may appear as a property of
        // the document.
        setText(QStringLiteral("SUN"), empty, emptyText());
        setValue(QStringLiteral("SUN"), unset, {}, {}, {});
        setText(QStringLiteral("BLANK"), notes, QStringLiteral("   "));

        // Added out of order and read back as Start, the blank one, End. The highlight named with
        // emptyText() is dropped on reading, while the one made of spaces stays in the document
        // and is only left out of the texts built from it.
        addHighlight(QStringLiteral("SUN"), QStringLiteral("  "), 5, 6, 1);
        addHighlight(QStringLiteral("SUN"), QStringLiteral("Start"), 1, 2, 0);
        addHighlight(QStringLiteral("SUN"), emptyText(), 0, 1, 0);
        addHighlight(QStringLiteral("SUN"), QStringLiteral("End"), 9, 10, 2);
    }

    // No set at all means every clip, while an empty set means none.
    QList<ClipDocument> read(const std::optional<QSet<QString>> &ids)
    {
        return db().read([&](Connection &c) { return ClipQuery::semanticDocuments(ids, c); });
    }

    // Id of the Notes field, filled in by SetUp so that tests can check the property's field id
    // and build its text target.
    qint64 notes = 0;
};

TEST_F(SemanticDocumentReaderTest, ReadsEveryClipOldestFirst)
{
    const QList<ClipDocument> documents = read(std::nullopt);
    QString all;
    for (const ClipDocument &d : documents)
        all += describe(d);
    EXPECT_EQ(all, QStringLiteral("OLD | Old one | clip.mov | \n"
                                  "BLANK |    | IMG_1.MOV |    \n"
                                  "  Notes () text:    \n"
                                  "SUN | Sunset | IMG_2.MOV | Drone over the bay\n"
                                  "  Mood (): 0 of 5\n"
                                  "  mood (): no\n"
                                  "  tone () text:   warm \n"
                                  "  Places (Where it was shot): Alps, beach\n"
                                  "  Notes () text: golden light\n"
                                  "  highlights: Start;   ; End\n"));
    // An assertion that ends the test, since the next line indexes the third document.
    ASSERT_EQ(documents.size(), 3);
    // Notes has the highest number among the fields with a value on SUN, so it comes last. Its id
    // is checked here because describe() prints only the name.
    const SemanticDocument::Property &notesProperty = documents[2].document.properties.last();
    EXPECT_EQ(notesProperty.fieldId, notes);
}

TEST_F(SemanticDocumentReaderTest, ReadsOnlyTheGivenClips)
{
    // "GONE" matches no clip and is passed over without an error or an empty document.
    const QList<ClipDocument> some = read(QSet<QString>{QStringLiteral("SUN"), QStringLiteral("GONE")});
    ASSERT_EQ(some.size(), 1);
    EXPECT_EQ(some[0].id, QStringLiteral("SUN"));
    // SUN was imported last of the three, so it stands at index 2 of the full read.
    EXPECT_EQ(some[0], read(std::nullopt).at(2)) << "the same document as in a full read";
    EXPECT_TRUE(read(QSet<QString>{}).isEmpty());
    EXPECT_TRUE(read(QSet<QString>{QStringLiteral("GONE")}).isEmpty());
}

TEST_F(SemanticDocumentReaderTest, TextsForSearchAndEmbedding)
{
    const QList<ClipDocument> documents = read(std::nullopt);
    ASSERT_EQ(documents.size(), 3);

    const SemanticDocument &sunset = documents[2].document;
    // The prose joins name, description and highlight names with ". " and skips the blank
    // highlight. Property values stay out of it: "golden light" is found only under its own
    // field's target.
    const QMap<Target, QString> sunsetTexts{
        {Target::prose(), QStringLiteral("Sunset. Drone over the bay. Start. End")},
        {Target::name(), QStringLiteral("Sunset")},
        {Target::description(), QStringLiteral("Drone over the bay")},
        {Target::field(notes), QStringLiteral("golden light")},
    };
    QMap<Target, QString> texts = sunset.textsByTarget();
    // The text property "tone" has a target too; tags, yes/no and scale have none.
    EXPECT_EQ(texts.size(), 5);
    // Compared key by key rather than as whole maps, because the map also holds the target of
    // "tone", which is not listed above.
    for (auto it = sunsetTexts.cbegin(); it != sunsetTexts.cend(); ++it)
        EXPECT_EQ(texts.value(it.key()), it.value());
    // The model's text labels the highlights and joins them with "; ", again without the blank
    // one.
    EXPECT_EQ(sunset.embeddingText(), QStringLiteral("Sunset. Drone over the bay. Highlights: Start; End"));

    // A blank name falls back to the file name for search, not for the model;
    // a blank description and a blank text value give no target.
    const SemanticDocument &blank = documents[1].document;
    // The blank description still goes into the prose: "IMG_1.MOV", then ". ", then its three
    // spaces, which makes four spaces after the full stop.
    const QMap<Target, QString> blankTexts{
        {Target::prose(), QStringLiteral("IMG_1.MOV.    ")},
        {Target::name(), QStringLiteral("IMG_1.MOV")},
    };
    EXPECT_EQ(blank.textsByTarget(), blankTexts);
    EXPECT_EQ(blank.embeddingText(), QString());

    const SemanticDocument &old = documents[0].document;
    EXPECT_EQ(old.embeddingText(), QStringLiteral("Old one")) << "no highlights part without highlights";
}

} // namespace
} // namespace frondel::test

namespace frondel::test {
namespace {

// The stream steps its statements side by side in the database's order of
// ids (code points), which is not QString's order once an id holds a
// character beyond U+FFFF: a clip with nothing of its own must not make the
// next clip's tags, values or highlights be skipped. A sink that says stop
// is handed nothing more.
TEST_F(SemanticDocumentReaderTest, TheStreamKeepsEveryClipsOwnRowsInTheDatabasesOrderOfIds)
{
    // In UTF-16 the second id continues with the surrogate 0xD83C, which is below 0xFF01, so
    // QString sorts it first. By code point U+FF01 comes before U+1F30A, so the two orders
    // disagree on exactly this pair.
    const QString plain = QStringLiteral("x\uFF01");             // before the next one by code point
    const QString astral = QString::fromUtf8("x\xF0\x9F\x8C\x8A"); // U+1F30A, after it
    for (const QString &id : {plain, astral}) {
        ClipRow row;
        row.id = id;
        row.name = QStringLiteral("Wave");
        row.importedAt = utc("2025-01-01 00:00:00");
        addClip(row);
    }
    // Only the second id gets a tag, a value and a highlight. While the stream is at the first
    // one, the other statements already wait at rows of the next clip and must not move past them.
    const qint64 sea = addField(QStringLiteral("Sea"), QStringLiteral("multiSelect"), 2);
    tag(astral, addTag(sea, QStringLiteral("swell")));
    setText(astral, notes, QStringLiteral("crest"));
    addHighlight(astral, QStringLiteral("Break"), 0, 1, 0);

    QStringList order;
    // Keyed by id, because the stream and the list return the clips in different orders.
    QHash<QString, QString> streamed;
    db().read([&](Connection &c) {
        ClipQuery::forEachSemanticDocument(std::nullopt, c, [&](ClipDocument &&d) {
            order.append(d.id);
            streamed.insert(d.id, describe(d));
            return true;
        });
    });
    // The stream goes by id, so BLANK comes before OLD here, whereas the list read puts the oldest
    // import first.
    EXPECT_EQ(order, (QStringList{"BLANK", "OLD", "SUN", plain, astral}));
    EXPECT_EQ(streamed.value(plain), plain + QStringLiteral(" | Wave | clip.mov | \n"));
    EXPECT_EQ(streamed.value(astral), astral + QStringLiteral(" | Wave | clip.mov | \n"
                                                               "  Sea (): swell\n"
                                                               "  Notes () text: crest\n"
                                                               "  highlights: Break\n"));
    for (const ClipDocument &d : read(std::nullopt))
        EXPECT_EQ(describe(d), streamed.value(d.id)) << "the list holds what the stream gave";

    // The sink returns true for the first document (1 < 2) and false for the second. The count
    // must therefore stop at 2 although five clips are stored.
    int handed = 0;
    db().read([&](Connection &c) {
        ClipQuery::forEachSemanticDocument(std::nullopt, c, [&](ClipDocument &&) { return ++handed < 2; });
    });
    EXPECT_EQ(handed, 2);
}

} // namespace
} // namespace frondel::test
