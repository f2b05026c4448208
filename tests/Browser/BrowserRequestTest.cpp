/*
 * Checks how a browser window's request is written to JSON, read back, compared and hashed. The
 * expected texts are compact JSON, and decoding errors are compared by the name of their kind, so
 * one table can hold good and bad input side by side. A request must survive the trip through JSON
 * unchanged, with absent fields staying absent. Equality and hash have to agree, because requests
 * are also put into a QSet.
 */
#include "Browser/BrowserRequest.h"

#include "Models/DecodingError.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace frondel {
namespace {

// QUuid prints with braces by default, while the coded form has none and uses capitals.
const QUuid kId = QUuid::fromString(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"));

// QJsonObject keeps its keys sorted, so equal objects give equal bytes and can be compared as
// text.
QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A top-level array is passed on as an array value, so that the decoder itself has to refuse it.
// Text that does not parse would arrive as an empty array.
QJsonValue parse(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

TEST(BrowserRequest, CodesOnlyTheFieldsThatArePresent)
{
    // The members are id, shelf, select and page, in that order. An empty optional leaves its key
    // out instead of writing null.
    const BrowserRequest plain{kId, Shelf::InProgress, std::nullopt, std::nullopt};
    EXPECT_EQ(compact(plain.toJson()), QByteArray(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","shelf":"inProgress"})"));
    // The Library shelf is coded as "ready", which is why "library" counts as corrupted in the
    // table below.
    const BrowserRequest full{kId, Shelf::Library, QStringLiteral("CLIP-A"), QStringLiteral("CLIP-B")};
    EXPECT_EQ(compact(full.toJson()),
              QByteArray(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","page":"CLIP-B","select":"CLIP-A","shelf":"ready"})"));
    for (const BrowserRequest &r : {plain, full})
        EXPECT_EQ(BrowserRequest::fromJson(r.toJson()), r);

    const BrowserRequest fresh = BrowserRequest::newWindow();
    EXPECT_FALSE(fresh.id.isNull());
    EXPECT_EQ(fresh.shelf, Shelf::Library);
    // The two differ in their ids, since each call makes a new one.
    EXPECT_NE(fresh, BrowserRequest::newWindow());
}

TEST(BrowserRequest, DecodingIsStrictAboutRequiredKeys)
{
    struct Case
    {
        const char *json;
        const char *outcome; // the decoded request as compact JSON, or the error kind
    };
    // The good rows show what is tolerated: an id in small letters, null for an optional field and
    // an unknown key. In the others a missing key, a value of the wrong JSON type and a well-typed
    // value that can't be understood each have their own kind. Braces around the id fall under the
    // last.
    const Case cases[] = {
        {R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","shelf":"all","select":null,"page":null,"extra":1})",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","shelf":"all"})"},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","shelf":"archive","page":"P"})",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","page":"P","shelf":"archive"})"},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", "KeyNotFound"},
        {R"({"shelf":"all"})", "KeyNotFound"},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","shelf":"library"})", "DataCorrupted"},
        {R"({"id":"not-a-uuid","shelf":"all"})", "DataCorrupted"},
        {R"({"id":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}","shelf":"all"})", "DataCorrupted"},
        {R"({"id":42,"shelf":"all"})", "TypeMismatch"},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","shelf":"all","select":7})", "TypeMismatch"},
        {R"(["E621E1F8-C36C-495A-93FC-0C247A3E6E5F","all"])", "TypeMismatch"},
    };
    for (const Case &c : cases) {
        QString outcome;
        try {
            outcome = QString::fromUtf8(compact(BrowserRequest::fromJson(parse(c.json)).toJson()));
        } catch (const DecodingError &e) {
            switch (e.kind()) {
            case DecodingError::Kind::KeyNotFound:
                outcome = QStringLiteral("KeyNotFound");
                break;
            case DecodingError::Kind::TypeMismatch:
                outcome = QStringLiteral("TypeMismatch");
                break;
            case DecodingError::Kind::DataCorrupted:
                outcome = QStringLiteral("DataCorrupted");
                break;
            }
        }
        EXPECT_EQ(outcome, QString::fromLatin1(c.outcome)) << c.json;
    }
}

TEST(BrowserRequest, EqualAndHashedOverAllFields)
{
    const BrowserRequest base{kId, Shelf::All, std::nullopt, QStringLiteral("A")};
    BrowserRequest same = base;
    BrowserRequest selectEmpty = base;
    selectEmpty.select = QString(); // present but empty differs from absent
    BrowserRequest otherShelf = base;
    otherShelf.shelf = Shelf::Archive;
    BrowserRequest swapped{kId, Shelf::All, QStringLiteral("A"), std::nullopt};
    EXPECT_EQ(base, same);
    // Equal requests must hash alike under the same seed. Nothing is asked of unequal ones, as
    // their hashes may collide.
    EXPECT_EQ(qHash(base, 3), qHash(same, 3));
    EXPECT_NE(base, selectEmpty);
    EXPECT_NE(base, otherShelf);
    EXPECT_NE(base, swapped);
    QSet<BrowserRequest> windows{base, same, selectEmpty, otherShelf, swapped};
    // Five go in, but base and same are equal and take one place, which leaves four.
    EXPECT_EQ(windows.size(), 4);
}

} // namespace
} // namespace frondel
