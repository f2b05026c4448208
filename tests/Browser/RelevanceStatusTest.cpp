// The relevance footer's sentence and indicator over searching, counts,
// indexer states, clips without prose and properties that are gone.
#include "Browser/RelevanceStatus.h"

#include <gtest/gtest.h>

namespace frondel::test {
namespace {

using N = FilterNode;
using Status = EmbeddingIndexer::Status;

// Reads the words as UTF-8 so that the rows can pass plain literals.
N text(N::TextTarget target, N::TextMode mode, const char *words)
{
    return N::text(target, mode, QString::fromUtf8(words));
}

TEST(RelevanceStatusTest, SentenceAndIndicator)
{
    // The id matches TextTarget::field(7) in the beach condition. The sentence gets the name
    // "Location" by finding this field in the row's list.
    Field location;
    location.id = 7;
    location.name = QStringLiteral("Location");
    const QList<Field> fields{location};
    const N sunset = text(N::TextTarget::prose(), N::TextMode::Fuzzy, "sunset");
    const N calm = text(N::TextTarget::description(), N::TextMode::Meaning, "calm water");
    const N both = N::group(N::GroupOp::All, {sunset, calm});
    // Mixes a fuzzy and a meaning condition. While searching, the sentence quotes "storm at sea"
    // and leaves "boat" out.
    const N boatStorm = N::group(N::GroupOp::All, {text(N::TextTarget::prose(), N::TextMode::Fuzzy, "boat"),
                                                   text(N::TextTarget::prose(), N::TextMode::Meaning, "storm at sea")});
    const N beach = text(N::TextTarget::field(7), N::TextMode::Includes, "beach");
    struct Case
    {
        // Names the row in a failure message, since both checks share one loop.
        const char *what;
        N tree;
        bool searching;
        qsizetype count;
        Status status;
        // Clips that have no description. The count is worded when a meaning condition is present
        // and the indexer is ready or idle; with 40 of 250 descriptions read, the progress text
        // stands in its place and the 9 is not mentioned.
        int withoutProse;
        QList<Field> fields;
        QString sentence;
        // True during any search shown here, with or without a meaning condition. Once the search
        // is over, indexing or loading the model spins when the tree has a meaning condition, and
        // a purely fuzzy tree stays still.
        bool spins;
    };
    // The rows show which state wins. A running search replaces the count with its own sentence.
    // An unavailable model replaces the whole sentence, but only if some condition needs meaning.
    // Otherwise the count leads and at most one note follows the dot. Singular and plural are both
    // covered: 1 gives "1 clip has", 3 gives "3 clips have", and 0 takes the plural "0 clips".
    // With an empty field list the property's name cannot be found, so the word "property" is
    // used.
    const Case cases[] = {
        {"one fuzzy query", sunset, false, 12, Status::ready(), 3, fields,
         QStringLiteral(u"12 clips with text roughly matching \u201Csunset\u201D"), false},
        {"fuzzy and meaning, ready", both, false, 12, Status::ready(), 3, fields,
         QStringLiteral(u"12 clips with text roughly matching \u201Csunset\u201D and description about \u201Ccalm "
                        u"water\u201D \u00B7 3 clips have no description to match"),
         false},
        {"one clip without prose", calm, false, 1, Status::idle(), 1, fields,
         QStringLiteral(u"1 clip with description about \u201Ccalm water\u201D \u00B7 1 clip has no description to "
                        u"match"),
         false},
        {"no clip, none without prose", calm, false, 0, Status::ready(), 0, fields,
         QStringLiteral(u"0 clips with description about \u201Ccalm water\u201D"), false},
        {"searching a meaning", boatStorm, true, 4, Status::ready(), 0, fields,
         QStringLiteral(u"Looking for clips about \u201Cstorm at sea\u201D\u2026"), true},
        {"searching without meaning", sunset, true, 4, Status::ready(), 5, fields, QStringLiteral(u"Matching\u2026"),
         true},
        {"reading descriptions", calm, false, 2, Status::indexing(40, 250), 9, fields,
         QStringLiteral(u"2 clips with description about \u201Ccalm water\u201D \u00B7 reading descriptions 40 of "
                        u"250\u2026"),
         true},
        {"loading the model", calm, false, 2, Status::preparing(), 0, fields,
         QStringLiteral(u"2 clips with description about \u201Ccalm water\u201D \u00B7 loading the model\u2026"), true},
        {"model unavailable", calm, false, 2, Status::unavailable(QStringLiteral("Model missing.")), 0, fields,
         QStringLiteral(u"Meaning search is off \u2014 Model missing. Conditions by meaning match nothing."), false},
        {"no meaning: no note and no spinner", sunset, false, 2, Status::indexing(1, 2), 9, fields,
         QStringLiteral(u"2 clips with text roughly matching \u201Csunset\u201D"), false},
        {"unavailable does not matter without meaning", sunset, false, 2, Status::unavailable(QStringLiteral("x")), 0,
         fields, QStringLiteral(u"2 clips with text roughly matching \u201Csunset\u201D"), false},
        {"a property", beach, false, 3, Status::ready(), 0, fields,
         QStringLiteral(u"3 clips with Location including \u201Cbeach\u201D"), false},
        {"a property that is gone", beach, false, 3, Status::ready(), 0, {},
         QStringLiteral(u"3 clips with property including \u201Cbeach\u201D"), false},
    };
    for (const Case &c : cases) {
        // The order follows the members of Inputs. Sentence and spinner are computed from the same
        // values, so they cannot disagree about the state.
        RelevanceStatus::Inputs in{c.tree, c.searching, c.count, c.status, c.withoutProse, c.fields};
        EXPECT_EQ(RelevanceStatus::sentence(in), c.sentence) << c.what;
        EXPECT_EQ(RelevanceStatus::spins(in), c.spins) << c.what;
    }
}

TEST(RelevanceStatusTest, ShowsOnlyWithATextQuery)
{
    // No filter, a query of nothing but spaces, and a condition that is not about text all leave
    // the footer hidden.
    EXPECT_FALSE(RelevanceStatus::shows(std::nullopt));
    EXPECT_FALSE(RelevanceStatus::shows(text(N::TextTarget::prose(), N::TextMode::Fuzzy, "  ")));
    EXPECT_FALSE(RelevanceStatus::shows(N::orientation(MediaItem::Orientation::Square)));
    // The text condition sits inside an any-group and its mode is Includes, so the search must
    // look into groups and accept modes other than fuzzy and meaning.
    EXPECT_TRUE(RelevanceStatus::shows(
        N::group(N::GroupOp::Any, {text(N::TextTarget::name(), N::TextMode::Includes, "x")})));
}

} // namespace
} // namespace frondel::test
