/*
 * Checks that a PageRequest keeps its id and edit flag on two routes, to JSON and back, and
 * through a queued application signal. Decoding is strict, so a missing key and a value of the
 * wrong type raise different kinds of DecodingError. Equality and hashing go by the id alone,
 * which makes a viewing and an editing request for one clip a single entry in a set.
 */
#include "Browser/PageRequest.h"
#include "Models/DecodingError.h"
#include "Support/AppEvents.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>

namespace frondel {
namespace {

const QString kClip = QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF");

QJsonObject parse(const char *json)
{
    // Text that is not a JSON object yields an empty object here, so a typo in a literal would
    // show up as a missing key, not as a parse error.
    return QJsonDocument::fromJson(json).object();
}

TEST(PageRequest, CodesIdAndEdit)
{
    const PageRequest request{kClip, true};
    // QJsonObject keeps its keys sorted, so "edit" precedes "id" and the compact text can be
    // compared byte for byte.
    EXPECT_EQ(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact),
              QByteArray("{\"edit\":true,\"id\":\"6F9619FF-8B86-D011-B42D-00CF4FC964FF\"}"));
    const PageRequest back = PageRequest::fromJson(request.toJson());
    EXPECT_EQ(back.id, kClip);
    EXPECT_TRUE(back.edit);

    // An unknown key such as "window" is ignored.
    const PageRequest extra = PageRequest::fromJson(parse(R"({"id":"X","edit":false,"window":3})"));
    EXPECT_EQ(extra.id, QStringLiteral("X"));
    EXPECT_FALSE(extra.edit);

    struct Bad
    {
        const char *json;
        DecodingError::Kind kind;
    };
    // An absent key is KeyNotFound, while a key present with null is TypeMismatch. Nothing is
    // converted: 7 is no id, and neither 1 nor "true" is a flag.
    const Bad bad[] = {
        {R"({"edit":false})", DecodingError::Kind::KeyNotFound},
        {R"({"id":"X"})", DecodingError::Kind::KeyNotFound},
        {R"({"id":null,"edit":false})", DecodingError::Kind::TypeMismatch},
        {R"({"id":7,"edit":false})", DecodingError::Kind::TypeMismatch},
        {R"({"id":"X","edit":"true"})", DecodingError::Kind::TypeMismatch},
        {R"({"id":"X","edit":1})", DecodingError::Kind::TypeMismatch},
    };
    for (const Bad &b : bad) {
        try {
            PageRequest::fromJson(parse(b.json));
            // Reached when decoding did not throw. The failure is not fatal, so the remaining rows
            // still run.
            ADD_FAILURE() << "decoded " << b.json;
        } catch (const DecodingError &e) {
            EXPECT_EQ(e.kind(), b.kind) << b.json;
        }
    }
    EXPECT_THROW(PageRequest::fromJson(QJsonValue(kClip)), DecodingError);
}

TEST(PageRequest, SameClipIsTheSameWindowWhateverTheEditFlag)
{
    const PageRequest viewing{QStringLiteral("ABC"), false};
    const PageRequest editing{QStringLiteral("ABC"), true};
    const PageRequest lower{QStringLiteral("abc"), false};
    EXPECT_EQ(viewing, editing);
    // Equal requests must hash alike under the same seed, or the set below could keep both.
    EXPECT_EQ(qHash(viewing, 7), qHash(editing, 7));
    EXPECT_EQ(qHash(viewing, 7), qHash(QStringLiteral("ABC"), 7));
    EXPECT_NE(viewing, lower); // ids compare exactly, case included
    QSet<PageRequest> windows{viewing, editing, lower};
    EXPECT_EQ(windows.size(), 2);
}

TEST(PageRequest, TravelsThroughAQueuedOpenPageWindowNotice)
{
    QObject receiver;
    std::optional<PageRequest> received;
    // The queued connection posts the request to the receiver's thread, so the lambda runs once
    // events are processed, not inside the emit.
    QObject::connect(
        &AppEvents::shared(), &AppEvents::openPageWindow, &receiver,
        [&](const PageRequest &request) { received = request; }, Qt::QueuedConnection);
    emit AppEvents::shared().openPageWindow(PageRequest{kClip, true});
    EXPECT_FALSE(received);
    // A fatal check, because the lines below dereference the optional.
    ASSERT_TRUE(test::waitUntil([&] { return received.has_value(); }));
    EXPECT_EQ(received->id, kClip);
    EXPECT_TRUE(received->edit);
}

} // namespace
} // namespace frondel
