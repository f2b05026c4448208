/*
 * Checks the two results derived from one clip's document: a map from text target to text, and a
 * single string for embedding. The map is flattened to one line so that a whole result can be
 * compared at once, and a target absent from the map is absent from the line too. The cases run
 * from a fully named clip, through one whose fields are mostly blank, to a default document that
 * yields nothing for either.
 */
#include "Models/SemanticDocument.h"

#include <gtest/gtest.h>

using namespace frondel;
using Target = FilterNode::TextTarget;

namespace {

// QMap iterates in key order, so the order of the parts follows the ordering of Target and not the
// order of insertion. The brackets make leading and trailing spaces visible in a failure.
QString render(const QMap<Target, QString> &texts)
{
    QStringList lines;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        QString key;
        switch (it.key().kind()) {
        case Target::Kind::Prose: key = QStringLiteral("prose"); break;
        case Target::Kind::Name: key = QStringLiteral("name"); break;
        case Target::Kind::Description: key = QStringLiteral("description"); break;
        case Target::Kind::Field: key = QStringLiteral("field:%1").arg(it.key().fieldId()); break;
        }
        lines.append(key + QStringLiteral("=[") + it.value() + QLatin1Char(']'));
    }
    return lines.join(QLatin1Char(' '));
}

// The guidance text is the same for every property and occurs in no expected string, so it would
// show at once if it leaked into a result.
SemanticDocument::Property property(const QString &name, QStringList values, std::optional<qint64> id, bool isText)
{
    return SemanticDocument::Property{name, QStringLiteral("guidance"), std::move(values), id, isText};
}

} // namespace

TEST(SemanticDocumentTest, DerivesTextsByTargetAndTheEmbeddingText)
{
    struct Case
    {
        const char *label;
        SemanticDocument document;
        QString texts;
        QString embedding;
    };
    SemanticDocument sunset;
    sunset.name = QStringLiteral("Sunset");
    sunset.filename = QStringLiteral("IMG_1.mov");
    sunset.description = QStringLiteral("Drone over the bay");
    sunset.highlightNames = {QStringLiteral("Start"), QStringLiteral("  ")};

    SemanticDocument unnamed;
    unnamed.name = QStringLiteral("  ");
    unnamed.filename = QStringLiteral(" IMG_2.mov");
    unnamed.description = QStringLiteral("   ");
    unnamed.highlightNames = {QStringLiteral(" Jump ")};
    // Only Notes meets every condition for a field target: a text property, an id, and a value
    // that is not blank. It becomes field:5. Blank fails on its value, Lost on its id, and the
    // other two are not text.
    unnamed.properties = {property(QStringLiteral("Place"), {"beach", "Alps"}, 3, false),
                          property(QStringLiteral("Notes"), {"windy day"}, 5, true),
                          property(QStringLiteral("Blank"), {"   "}, 6, true),
                          property(QStringLiteral("Lost"), {"no id"}, std::nullopt, true),
                          property(QStringLiteral("Good"), {"yes"}, 8, false)};

    SemanticDocument empty;

    // Highlight names are trimmed and blank ones dropped, so " Jump " gives "Jump". The embedding
    // text is stricter than the prose: for the unnamed clip it leaves out the file name, the blank
    // description and the property values, and only the highlights remain.
    const Case cases[] = {
        {"named clip", sunset,
         QStringLiteral("prose=[Sunset. Drone over the bay. Start] name=[Sunset] description=[Drone over the bay]"),
         QStringLiteral("Sunset. Drone over the bay. Highlights: Start")},
        // The file name stands in for the name (untrimmed); a description of
        // spaces stays inside the prose but has no target; tags and yes/no
        // values have no text target.
        {"unnamed clip", unnamed,
         QStringLiteral("prose=[ IMG_2.mov.    . Jump] name=[ IMG_2.mov] field:5=[windy day]"),
         QStringLiteral("Highlights: Jump")},
        {"empty clip", empty, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(render(c.document.textsByTarget()), c.texts);
        EXPECT_EQ(c.document.embeddingText(), c.embedding);
    }
}
