/*
 * Checks a small request value, a clip id with an edit flag, in three uses: its JSON form, its
 * role as a key for windows, and its passage through a queued signal. Equality and hash rest on
 * the id alone, while JSON and the signal must carry the flag as well.
 */
#include "Library/PageRequest.h"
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
    return QJsonDocument::fromJson(json).object();
}

TEST(PageRequest, CodesIdAndEdit)
{
    const PageRequest request{kClip, true};
    // QJsonObject keeps its keys sorted, so "edit" is written before "id".
    EXPECT_EQ(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact),
              QByteArray("{\"edit\":true,\"id\":\"6F9619FF-8B86-D011-B42D-00CF4FC964FF\"}"));
    const auto back = PageRequest::fromJson(request.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, kClip);
    EXPECT_TRUE(back->edit);

    // Unknown keys are ignored, so an added field does not make a request unreadable.
    const auto extra = PageRequest::fromJson(parse(R"({"id":"X","edit":false,"window":3})"));
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->id, QStringLiteral("X"));
    EXPECT_FALSE(extra->edit);

    // Both keys are required with their exact JSON types: neither the string "true" nor the number
    // 1 passes for a boolean.
    for (const char *bad : {R"({"edit":false})", R"({"id":"X"})", R"({"id":null,"edit":false})", R"({"id":7,"edit":false})",
                            R"({"id":"X","edit":"true"})", R"({"id":"X","edit":1})", "{}"})
        EXPECT_FALSE(PageRequest::fromJson(parse(bad))) << bad;
}

TEST(PageRequest, SameClipIsTheSameWindowWhateverTheEditFlag)
{
    const PageRequest viewing{QStringLiteral("ABC"), false};
    const PageRequest editing{QStringLiteral("ABC"), true};
    const PageRequest lower{QStringLiteral("abc"), false};
    EXPECT_EQ(viewing, editing);
    EXPECT_EQ(qHash(viewing, 7), qHash(editing, 7));
    // Hashing just like the bare id keeps the flag out, as the equality above demands; equal
    // values must hash alike for QSet to merge them.
    EXPECT_EQ(qHash(viewing, 7), qHash(QStringLiteral("ABC"), 7));
    EXPECT_NE(viewing, lower); // ids compare exactly, case included
    QSet<PageRequest> windows{viewing, editing, lower};
    EXPECT_EQ(windows.size(), 2);
}

TEST(PageRequest, TravelsThroughAQueuedOpenPageWindowNotice)
{
    QObject receiver;
    std::optional<PageRequest> received;
    QObject::connect(
        &AppEvents::shared(), &AppEvents::openPageWindow, &receiver,
        [&](const PageRequest &request) { received = request; }, Qt::QueuedConnection);
    emit AppEvents::shared().openPageWindow(PageRequest{kClip, true});
    // Nothing has arrived yet, because a queued call is delivered only once the receiver's thread
    // processes events.
    EXPECT_FALSE(received);
    ASSERT_TRUE(test::waitUntil([&] { return received.has_value(); }));
    EXPECT_EQ(received->id, kClip);
    EXPECT_TRUE(received->edit);
}

} // namespace
} // namespace frondel
