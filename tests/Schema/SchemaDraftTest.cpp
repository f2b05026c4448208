// The new library's draft: cards from and to a properties document,
// counting, merging a refined AI list, and planning an import.
#include "Schema/SchemaDraft.h"
#include "Schema/SchemaProposalError.h"
#include "Schema/ProposedPropertyNames.h"

#include <gtest/gtest.h>

using namespace frondel;

namespace {

using Tag = ProposedProperty::Tag;
using Kind = SchemaDraft::ImportPlan::Card::Kind;

// Only the name, description and ownership flag are set here, so isNew and colorHex keep their
// defaults until a test changes them. A tag with mine set stands for the user's own work, which
// merge must not drop.
Tag tag(const QString &name, const QString &description = {}, bool mine = false)
{
    Tag t;
    t.name = name;
    t.description = description;
    t.mine = mine;
    return t;
}

// Builds a card in Ai mode unless told otherwise and leaves kept, isNew and mine at their
// defaults. A default card counts as kept, so tests that need a switched-off card clear the flag
// themselves.
ProposedProperty card(const QString &name, FieldType type, QList<Tag> tags = {},
                      FieldAIMode mode = FieldAIMode::Ai, const QString &description = {})
{
    ProposedProperty p;
    p.name = name;
    p.type = type;
    p.aiMode = mode;
    p.tags = std::move(tags);
    p.description = description;
    return p;
}

using test::names;
using test::tagNames;

// Counting skips cards that are switched off or whose name is blank once trimmed, along with their
// tags. That leaves Name and Face visible in Ai mode and Client in Manual mode, hence 2 and 1. The
// 3 is Client's tags alone: Mood is dropped, and a tag on a yes/no card does not count.
TEST(SchemaDraftTest, CountsOnlyUsableCards)
{
    ProposedProperty dropped = card("Mood", FieldType::MultiSelect, {tag("A"), tag("B")});
    dropped.kept = false;
    const QList<ProposedProperty> list{
        dropped,
        card("  Name ", FieldType::Text),
        card("   ", FieldType::Boolean),
        card("Client", FieldType::SingleSelect, {tag("A"), tag("B"), tag("C")}, FieldAIMode::Manual),
        card("Face visible", FieldType::Boolean, {tag("ignored")}),
    };
    EXPECT_EQ(SchemaDraft::counts(list), (SchemaDraft::Counts{2, 1, 3}));
    EXPECT_EQ(SchemaDraft::counts({}), (SchemaDraft::Counts{}));
}

// Reading a document skips two kinds of property: one that holds a role, like Tags here, and one
// whose name is reserved, like Description, which has no role at all. The remaining cards keep the
// document's order.
TEST(SchemaDraftTest, CardsFromADocumentLeaveOutRoleAndReservedNames)
{
    PropertySchemaDocument document;
    PropertySchemaDocument::Property tags{std::nullopt, "Tags", FieldType::MultiSelect, FieldRole::Tags};
    PropertySchemaDocument::Property described{std::nullopt, "Description", FieldType::Text};
    PropertySchemaDocument::Property rating{std::nullopt, "Rating", FieldType::Scale};
    rating.scaleSymbol = ScaleSymbol::Heart;
    PropertySchemaDocument::Property notes{std::nullopt, "Notes", FieldType::Text};
    notes.multiline = true;
    PropertySchemaDocument::Property mood{std::nullopt, "Mood", FieldType::SingleSelect};
    mood.aiMode = FieldAIMode::Manual;
    // The options carry row ids 7 and 8, and only the first has a colour, so the checks below
    // cover both a colour that is carried over and one that stays unset.
    mood.options = {{7, "Calm", QStringLiteral("#33AA66"), "quiet"}, {8, "Loud", std::nullopt, ""}};
    document.properties = {tags, described, rating, notes, mood};

    const QList<ProposedProperty> cards = ProposedProperty::list(document);
    ASSERT_EQ(names(cards), (QStringList{"Rating", "Notes", "Mood"}));
    // No mode is set on Rating or Notes, so the card's mode is chosen from the type: Manual for a
    // scale, Ai for text. Mood shows that a mode given in the document wins, since it stays
    // Manual.
    EXPECT_EQ(cards[0].aiMode, FieldAIMode::Manual); // scale without a mode
    EXPECT_EQ(cards[0].scaleSymbol, ScaleSymbol::Heart);
    EXPECT_EQ(cards[1].aiMode, FieldAIMode::Ai); // text without a mode
    EXPECT_TRUE(cards[1].multiline);
    EXPECT_EQ(cards[2].aiMode, FieldAIMode::Manual);
    ASSERT_EQ(cards[2].tags.size(), 2);
    EXPECT_EQ(cards[2].tags[0].colorHex, QStringLiteral("#33AA66"));
    EXPECT_EQ(cards[2].tags[0].description, "quiet");
    EXPECT_FALSE(cards[2].tags[1].colorHex);
    // Cards read from a document begin as kept but neither new nor the user's own. Those marks are
    // left for later steps such as merge and planImport.
    for (const ProposedProperty &c : cards)
        EXPECT_TRUE(c.kept && !c.isNew && !c.mine);
    EXPECT_NE(cards[0].id, ProposedProperty::list(document)[0].id); // fresh ids each time
}

// Turning cards into a document drops Off, which is not kept, and "tags", which matches a reserved
// name despite its lower case. Settings that do not fit a card's type are left out as well, so a
// stale multiline or symbol on a card never reaches the document.
TEST(SchemaDraftTest, DraftBecomesADocumentOfUsableCards)
{
    ProposedProperty notes = card("  Notes ", FieldType::Text);
    notes.multiline = true;
    ProposedProperty energy = card("Energy", FieldType::SingleSelect, {tag(" Calm "), tag("Intense", "sweat")});
    energy.tags[1].colorHex = QStringLiteral("#FF0000");
    energy.multiline = true;          // ignored off text
    energy.scaleSymbol = ScaleSymbol::Bolt; // ignored off scale
    ProposedProperty stars = card("Stars", FieldType::Scale, {}, FieldAIMode::Manual);
    stars.scaleSymbol = ScaleSymbol::Flame;
    ProposedProperty off = card("Off", FieldType::Boolean);
    off.kept = false;
    const PropertySchemaDocument document =
        ProposedProperty::document({notes, energy, stars, off, card("tags", FieldType::MultiSelect)});

    ASSERT_EQ(document.properties.size(), 3);
    // The tie holds references into document.properties, so the three names are views and not
    // copies. The size assertion above must come first, because indexing a shorter list would be
    // out of range.
    const auto &[n, e, s] = std::tie(document.properties[0], document.properties[1], document.properties[2]);
    EXPECT_EQ(n.name, "Notes");
    EXPECT_EQ(n.multiline, true);
    EXPECT_FALSE(n.scaleSymbol);
    EXPECT_EQ(e.name, "Energy");
    EXPECT_FALSE(e.multiline);
    EXPECT_FALSE(e.scaleSymbol);
    EXPECT_EQ(e.aiMode, FieldAIMode::Ai);
    // Property names are trimmed on the way out but tag names are not: "  Notes " became "Notes",
    // while " Calm " keeps its spaces. The options also get no id.
    EXPECT_EQ(e.options, (QList<PropertySchemaDocument::Option>{{std::nullopt, " Calm ", std::nullopt, ""},
                                                                {std::nullopt, "Intense", QStringLiteral("#FF0000"), "sweat"}}));
    EXPECT_EQ(s.scaleSymbol, ScaleSymbol::Flame);
    EXPECT_FALSE(s.multiline);
    // The document describes properties without ids and asks for no migrations, so nothing in it
    // refers to an existing row.
    for (const auto &p : document.properties)
        EXPECT_FALSE(p.id);
    EXPECT_TRUE(document.propertyMigrations.isEmpty() && document.optionMigrations.isEmpty());
}

// 4 cards of 2 tags: 12 items. Dropping 2 cards (6 items) is exactly half and
// passes; 3 cards (9 items) is refused.
TEST(SchemaDraftTest, MergeRefusesAnAnswerDroppingMoreThanHalf)
{
    QList<ProposedProperty> current;
    for (const char *name : {"A", "B", "C", "D"})
        current << card(name, FieldType::MultiSelect, {tag("x"), tag("y")});

    // Answers with the first `keep` cards, changing the case of the card names and of one tag.
    // Matching must therefore ignore case, or every card would look dropped and even the
    // half-sized answer would be refused.
    const auto answer = [&](int keep) {
        QList<ProposedProperty> refined;
        for (int i = 0; i < keep; ++i)
            refined << card(current[i].name.toLower(), FieldType::MultiSelect, {tag("X"), tag("y")});
        return refined;
    };
    const SchemaDraft::Merge half = SchemaDraft::merge(answer(2), current);
    // The merged cards keep the current spelling "A" and "B", not the answer's "a" and "b". The
    // diff reports 2 removed, so a dropped card counts once and its tags are not added to the
    // figure.
    EXPECT_EQ(names(half.properties), (QStringList{"A", "B"}));
    EXPECT_EQ(half.diff, (SchemaDiff{0, 0, 2}));
    // A try block is used because the message is checked as well as the type. FAIL is reached only
    // if merge returns normally.
    try {
        SchemaDraft::merge(answer(1), current);
        FAIL() << "merge accepted an answer that dropped 9 of 12 items";
    } catch (const SchemaProposalError &e) {
        EXPECT_EQ(e.description(),
                  "The reply couldn't be used: the reply dropped most of the list, so it was left as it was");
    }
    // An empty list never refuses, and everything answered is new.
    const SchemaDraft::Merge fresh = SchemaDraft::merge(answer(2), {});
    // Two cards with two tags each give 2 + 4 = 6 added items.
    EXPECT_EQ(fresh.diff, (SchemaDiff{6, 0, 0}));
    for (const ProposedProperty &p : fresh.properties) {
        EXPECT_TRUE(p.isNew);
        for (const Tag &t : p.tags)
            EXPECT_TRUE(t.isNew);
    }
}

// A refined list may reword descriptions and add cards or tags, but a matched card keeps its id,
// name, type and mode. Anything marked mine survives even when the answer leaves it out. Current
// cards stay in their order and new ones follow.
TEST(SchemaDraftTest, MergeKeepsTheUsersWorkAndOwnFields)
{
    ProposedProperty shot = card("Shot type", FieldType::SingleSelect,
                                 {tag("Wide", "old"), tag("Mine", "by hand", true), tag("Close", "c")}, FieldAIMode::Ai,
                                 "old meaning");
    // These marks are set as if left from an earlier merge. The new merge must clear them, so that
    // isNew points only at what the latest answer added.
    shot.isNew = true;
    shot.tags[0].isNew = true;
    ProposedProperty client = card("Client", FieldType::SingleSelect, {}, FieldAIMode::Manual, "who paid");
    client.mine = true;
    ProposedProperty energy = card("Energy", FieldType::SingleSelect, {tag("Calm")});
    ProposedProperty hidden = card("Hidden", FieldType::Boolean);
    hidden.kept = false;
    const QList<ProposedProperty> current{shot, client, energy, hidden};

    // This answer differs from the current card in name case, spacing, type and mode, and only its
    // description may get through. It also omits the tag Mine and gives Close no description.
    ProposedProperty answeredShot = card(" shot TYPE", FieldType::MultiSelect,
                                         {tag("wide", "new words"), tag("close", ""), tag("Drone", "from above")},
                                         FieldAIMode::Manual, "new meaning");
    ProposedProperty answeredEnergy = card("energy", FieldType::SingleSelect, {tag("Calm")});
    // A second answer for a name already matched. It must neither add another Energy card nor turn
    // the first into a yes/no property.
    ProposedProperty secondEnergy = card("Energy", FieldType::Boolean);
    ProposedProperty size = card("Shot size", FieldType::SingleSelect, {tag("Big")});
    const SchemaDraft::Merge merged = SchemaDraft::merge({answeredShot, answeredEnergy, secondEnergy, size}, current);

    ASSERT_EQ(names(merged.properties), (QStringList{"Shot type", "Client", "Energy", "Shot size"}));
    const ProposedProperty &s = merged.properties[0];
    EXPECT_EQ(s.id, shot.id);
    EXPECT_EQ(s.type, FieldType::SingleSelect);
    EXPECT_EQ(s.aiMode, FieldAIMode::Ai);
    EXPECT_EQ(s.description, "new meaning");
    EXPECT_FALSE(s.isNew);
    // Mine keeps its place between Wide and Close although the answer never mentions it, and Drone
    // goes to the end as the only new tag.
    EXPECT_EQ(tagNames(s), (QStringList{"Wide", "Mine", "Close", "Drone"}));
    EXPECT_EQ(s.tags[0].description, "new words");
    EXPECT_FALSE(s.tags[0].isNew);
    EXPECT_EQ(s.tags[2].description, "c"); // an empty answer never clears
    EXPECT_TRUE(s.tags[3].isNew);
    // The whole card is compared, so no part of a card owned by the user may change.
    EXPECT_EQ(merged.properties[1], client); // mine, left out of the answer
    EXPECT_TRUE(merged.properties[3].isNew && merged.properties[3].tags[0].isNew);
    // added: Drone + Shot size with Big; changed: two descriptions; removed: Hidden.
    EXPECT_EQ(merged.diff, (SchemaDiff{3, 2, 1}));
}

// Each incoming property is added, merged into a card of the same name, or skipped. Names match
// after trimming and without regard to case. The two select types merge with each other, but a
// select and a yes/no property do not.
TEST(SchemaDraftTest, PlanImportDetails)
{
    const QList<ProposedProperty> current{
        card("Energy", FieldType::SingleSelect, {tag("Calm")}),
        card("Face", FieldType::Boolean),
    };
    struct Row
    {
        const char *name;
        ProposedProperty incoming;
        Kind kind;
        QString detail;
        SchemaDiff diff;
    };
    // The diff counts cards and tags alike. Mood with three tags is 1 + 3 = 4 added, while merging
    // Intense into Energy is 1 added tag and 1 changed card. Skipped rows and merges without new
    // tags leave it empty.
    const Row rows[] = {
        {"new tag merged", card(" energy ", FieldType::SingleSelect, {tag("calm"), tag("Intense")}), Kind::Merged,
         "1 new tag: Intense", {1, 1, 0}},
        {"two new tags", card("Energy", FieldType::MultiSelect, {tag("Soft"), tag("Loud")}), Kind::Merged,
         "2 new tags: Soft, Loud", {2, 1, 0}},
        {"nothing new", card("ENERGY", FieldType::SingleSelect, {tag("Calm")}), Kind::Merged,
         "already has every tag in the file", {}},
        {"other kind", card("Energy", FieldType::Boolean), Kind::Skipped, "already in the list as pick one", {}},
        {"select into boolean", card("face", FieldType::MultiSelect, {tag("x")}), Kind::Skipped,
         "already in the list as yes / no", {}},
        {"reserved", card(" Description", FieldType::Text), Kind::Skipped, "a name the app keeps for itself", {}},
        {"new manual select", card("Mood", FieldType::MultiSelect, {tag("a"), tag("b"), tag("c")}, FieldAIMode::Manual),
         Kind::Added, "Multi-select, manual, 3 tags", {4, 0, 0}},
        {"new select of one tag", card("Mood", FieldType::SingleSelect, {tag("a")}), Kind::Added,
         "Single-select, 1 tag", {2, 0, 0}},
        {"new select without tags", card("Mood", FieldType::SingleSelect), Kind::Added, "Single-select, 0 tags",
         {1, 0, 0}},
        {"new boolean", card("Usable", FieldType::Boolean), Kind::Added, "Yes / No", {1, 0, 0}},
        {"new scale", card("Stars", FieldType::Scale, {}, FieldAIMode::Manual), Kind::Added, "Scale, manual", {1, 0, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SchemaDraft::ImportPlan plan = SchemaDraft::planImport({row.incoming}, current);
        ASSERT_EQ(plan.cards.size(), 1);
        EXPECT_EQ(plan.cards[0].kind, row.kind);
        // The plan shows the incoming name, trimmed, and not the current card's spelling: "ENERGY"
        // stays "ENERGY" even though it merges into Energy.
        EXPECT_EQ(plan.cards[0].name, row.incoming.name.trimmed());
        // Compared as std::string so that a failed check prints readable text.
        EXPECT_EQ(plan.cards[0].detail.toStdString(), row.detail.toStdString());
        EXPECT_EQ(plan.diff, row.diff);
    }

    // An empty name gets no plan card; the same new property twice is added
    // once, and the second is merged into the first.
    const SchemaDraft::ImportPlan twice = SchemaDraft::planImport(
        {card("  ", FieldType::Text), card("Mood", FieldType::MultiSelect, {tag("a")}),
         card("mood", FieldType::MultiSelect, {tag("A"), tag("b")})},
        current);
    ASSERT_EQ(twice.cards.size(), 2);
    EXPECT_EQ(twice.cards[1].detail, "1 new tag: b");
    ASSERT_EQ(names(twice.properties), (QStringList{"Energy", "Face", "Mood"}));
    // The first spelling wins: "A" matches the "a" already planned and adds nothing, so only "b"
    // joins the list.
    EXPECT_EQ(tagNames(twice.properties[2]), (QStringList{"a", "b"}));
    EXPECT_TRUE(twice.properties[2].isNew && twice.properties[2].tags[1].isNew);
    // Mood and its tag "a" make 2 added and "b" makes 3. The second Mood also counts as 1 changed
    // card, although the first was added in the same plan.
    EXPECT_EQ(twice.diff, (SchemaDiff{3, 1, 0}));

    // A merge marks only the new tags.
    const SchemaDraft::ImportPlan merged =
        SchemaDraft::planImport({card("energy", FieldType::SingleSelect, {tag("Intense")})}, current);
    EXPECT_FALSE(merged.properties[0].isNew);
    EXPECT_FALSE(merged.properties[0].tags[0].isNew);
    EXPECT_TRUE(merged.properties[0].tags[1].isNew);
}

} // namespace
