// The response schema and the properties digest against a catalog with
// every kind of property, a manual one, a select property without tags and
// one whose name collides with a fixed member of the answer.
#include "AI/TaggingPrompt.h"
#include "AI/FakeTaggingHost.h"
#include "Library/LibrarySettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace frondel {
namespace {

// GoogleTest builds a new fixture for each test, so each one starts from its own catalog. The ids
// run from 1 to 8 in the order added, and the schema and the digest are both expected to keep that
// order.
class TaggingPromptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Shot has all a property can bring: a mode, a description of its own, and tags with and
        // without a description. The calls below that name no mode are still expected among the AI
        // properties.
        host.addField(1, "Shot", FieldType::MultiSelect, FieldAIMode::Ai, "What the camera sees.");
        host.addTag(1, "Close-up", "Face fills the frame");
        host.addTag(1, "Wide");
        // A select is offered as an enum of its tags. This one has none, so the tests expect it in
        // neither the schema nor the digest.
        host.addField(2, "Empty select", FieldType::MultiSelect);
        host.addField(3, "Angle", FieldType::SingleSelect);
        host.addTag(3, "Side");
        host.addField(4, "Outdoors", FieldType::Boolean);
        host.addField(5, "Notes", FieldType::Text, FieldAIMode::Ai, "Anything odd.");
        host.addField(6, "Rating", FieldType::Scale);
        // Manual mode keeps this property out of both outputs, although its type is the same as
        // that of Notes.
        host.addField(7, "Client", FieldType::Text, FieldAIMode::Manual);
        // The answer already has a fixed member called "name", and a JSON object can hold that key
        // once. The property gives way and the fixed member stays.
        host.addField(8, "name", FieldType::Text);
        // Field 102 does not exist. The tag must not turn up under another property, and above all
        // not make the empty select with id 2 look filled.
        host.addTag(2 + 100, "stray tag of no property");
    }
    test::FakeTaggingHost host;
};

TEST_F(TaggingPromptTest, SchemaTakesAIPropertiesWithTagsAndLeavesCollisionsOut)
{
    const QJsonObject schema = TaggingPrompt::responseSchema(host.fields(), host.tags());
    const QString dflt = QString::fromUtf8(TaggingPrompt::kDefaultPropertyDescription);
    EXPECT_EQ(schema.value("type"), "object");
    EXPECT_EQ(schema.value("required").toArray(), (QJsonArray{"name", "description", "highlights"}));
    // The three fixed members come first, then the properties by catalog order. Of the eight
    // added, ids 2, 7 and 8 are missing, which leaves Shot, Angle, Outdoors, Notes and Rating.
    EXPECT_EQ(schema.value("propertyOrdering").toArray(),
              (QJsonArray{"name", "description", "highlights", "Shot", "Angle", "Outdoors", "Notes", "Rating"}));
    const QJsonObject properties = schema.value("properties").toObject();
    // QJsonObject hands out its keys sorted, capitals before small letters, so this list checks
    // which members exist. Their order is what propertyOrdering is for.
    EXPECT_EQ(properties.keys(), (QStringList{"Angle", "Notes", "Outdoors", "Rating", "Shot", "description",
                                              "highlights", "name"}));
    EXPECT_EQ(properties.value("Shot").toObject(),
              (QJsonObject{{"type", "array"},
                           {"description", "What the camera sees."},
                           {"items", QJsonObject{{"type", "string"}, {"enum", QJsonArray{"Close-up", "Wide"}}}}}));
    // A single select is a plain string with the enum directly on it, where a multi select is an
    // array with the enum on its items. Angle has no description, so the default text stands in.
    EXPECT_EQ(properties.value("Angle").toObject(),
              (QJsonObject{{"type", "string"}, {"description", dflt}, {"enum", QJsonArray{"Side"}}}));
    EXPECT_EQ(properties.value("Outdoors").toObject(), (QJsonObject{{"type", "boolean"}, {"description", dflt}}));
    EXPECT_EQ(properties.value("Notes").toObject(), (QJsonObject{{"type", "string"}, {"description", "Anything odd."}}));
    // The range of a scale is told in words, added after the description, here after the default
    // one.
    EXPECT_EQ(properties.value("Rating").toObject(),
              (QJsonObject{{"type", "integer"}, {"description", dflt + " A whole number from 1 to 5."}}));
    // The fixed "name" member is the clip's title, not the property "name".
    EXPECT_EQ(properties.value("name").toObject().value("description").toString(),
              QString::fromUtf8(TaggingPrompt::kNameDescription));
    const QJsonObject item = properties.value("highlights").toObject().value("items").toObject();
    EXPECT_EQ(item.value("required").toArray(), (QJsonArray{"title", "start", "end"}));
    EXPECT_EQ(item.value("properties").toObject().value("start").toObject().value("description"),
              "Where it starts, as M:SS.");
}

TEST_F(TaggingPromptTest, DigestListsKindsDescriptionsAndTags)
{
    // Sections are parted by one blank line and the last one ends without a newline. The default
    // description of the schema is not used here: Angle goes from its heading straight to its
    // tags, and Outdoors is a heading alone. A tag without a description is written without the
    // dash.
    const QString expected = QStringLiteral(
        "## Name (short title)\n"
        "A short title for the clip, two to five words, e.g. 'Kettlebell swings, side view'. No trailing period.\n"
        "\n"
        "## Description (free text)\n"
        "One concise line describing what happens in the footage, e.g. 'Putting back equipment'. No fluff.\n"
        "\n"
        "## Highlights (list)\n"
        "The moments an editor would actually use \u2014 a clean rep, a reaction, a strong frame. Skip setup, "
        "fumbling and dead time. Give each a short title (a few words) and its start and end as M:SS. None is a "
        "fine answer for footage with nothing usable.\n"
        "\n"
        "## Shot (pick any that apply)\n"
        "What the camera sees.\n"
        "- Close-up \u2014 Face fills the frame\n"
        "- Wide\n"
        "\n"
        "## Angle (pick at most one)\n"
        "- Side\n"
        "\n"
        "## Outdoors (yes/no)\n"
        "\n"
        "## Notes (short text)\n"
        "Anything odd.\n"
        "\n"
        "## Rating (1 to 5)");
    // Compared as std::string so that a mismatch is printed as readable text with a line diff.
    EXPECT_EQ(TaggingPrompt::propertiesDigest(host.fields(), host.tags()).toStdString(), expected.toStdString());
}

TEST_F(TaggingPromptTest, EmptyCatalogGivesTheFixedPartsOnly)
{
    const QJsonObject schema = TaggingPrompt::responseSchema({}, {});
    EXPECT_EQ(schema.value("propertyOrdering").toArray(), (QJsonArray{"name", "description", "highlights"}));
    EXPECT_EQ(schema.value("properties").toObject().size(), 3);
    // Ending exactly on the highlights text also shows that no separator is left over when no
    // property follows.
    EXPECT_TRUE(TaggingPrompt::propertiesDigest({}, {}).endsWith(QString::fromUtf8(TaggingPrompt::kHighlightsDescription)));
}

TEST_F(TaggingPromptTest, PromptReplacesEveryPlaceholder)
{
    // The library description holds the placeholder itself and has blanks around it. The blanks
    // are trimmed, and the placeholder within the user's text is replaced like the one in the
    // prompt's own text.
    const LibrarySettings settings(QJsonObject{{"libraryDescription", "  Yoga classes {{PROPERTIES}} \n"}});
    const QString prompt = TaggingPrompt::assemble(settings.aiPrompt(), "DIGEST");
    EXPECT_TRUE(prompt.startsWith("Yoga classes DIGEST\n\nThis is one clip from it."));
    // This is the prompt's own placeholder, a second place filled from the same digest.
    EXPECT_TRUE(prompt.contains("mean the following:\n\nDIGEST\n\nPick only tags"));
    EXPECT_FALSE(prompt.contains("{{PROPERTIES}}"));
    EXPECT_FALSE(prompt.endsWith('\n'));
}

} // namespace
} // namespace frondel
