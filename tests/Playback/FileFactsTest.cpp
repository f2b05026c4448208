// A fact kept per file is worked out again once the file is rewritten (a
// trim or split writes a new file under the same path), and not before.
#include "Playback/FileFacts.h"

#include "Harness/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace frondel {
namespace {

TEST(FileFactsTest, AFactIsKeptUntilTheFileChanges)
{
    const QString path = test::makeTempDir(QStringLiteral("facts")) + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(test::writeFile(path, QByteArray(100, 'a')));
    FileFacts<int> facts;
    int asked = 0;
    const auto work = [&](const QString &) { return ++asked; };
    EXPECT_EQ(facts.get(path, work), 1);
    EXPECT_EQ(facts.get(path, work), 1);
    EXPECT_EQ(asked, 1);

    ASSERT_TRUE(test::writeFile(path, QByteArray(50, 'b')));
    EXPECT_EQ(facts.get(path, work), 2);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(facts.get(path, work), 3) << "a file gone is asked about again";
}

} // namespace
} // namespace frondel
