/*
 * Reads, merges and interprets a library's settings.jsonc, a JSON object that may also hold line
 * comments and trailing commas. read() reports both the settings and whether the file was read,
 * missing or unreadable, and merge() relies on that difference to leave a file it cannot parse
 * untouched. merge() otherwise writes the whole file anew in one fixed format, so its results are
 * compared byte for byte. The later tests skip the file and build settings straight from JSON, to
 * check how the getters trim, limit and replace odd values.
 */
#include "Library/LibrarySettings.h"

#include "Harness/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <unistd.h>

using namespace frondel;

namespace {

QString settingsFile(const QString &folder) { return QDir(folder).filePath(QStringLiteral("settings.jsonc")); }

// A folder holding settings.jsonc with `bytes`.
QString folderWith(const QByteArray &bytes)
{
    const QString folder = frondel::test::makeTempDir(QStringLiteral("library"));
    EXPECT_TRUE(frondel::test::writeFile(settingsFile(folder), bytes));
    return folder;
}

// QJsonObject keeps its keys sorted, so this text depends on the content alone and not on the
// layout or key order of the file.
QString compact(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Bypasses the file reader, so the text must be strict JSON. A typing error in it would give an
// empty object and the test would quietly see the default values.
LibrarySettings settingsOf(const char *json)
{
    return LibrarySettings(QJsonDocument::fromJson(QByteArray(json)).object());
}

const char kHeader[] = "// Frondel library settings \u2014 edited by the app and by hand.\n"
                       "// libraryDescription opens the tagging prompt (what the library is about).\n";

} // namespace

TEST(LibrarySettingsTest, ReadsTheFileWithItsLineCommentsRemoved)
{
    struct Case
    {
        const char *name;
        QByteArray file;
        const char *expected; // compact JSON of raw()
        // The state is what tells an object that is really empty from a file that could not be
        // read, since both give {} as their content.
        LibrarySettings::FileState state;
    };
    using S = LibrarySettings::FileState;
    // Whether // starts a comment depends on the string state before it. In the escaped backslash
    // case the file holds "C:\\" with two backslashes, which form one escaped backslash, so the
    // quote after them closes the string and the // behind it is a comment. A comma is dropped
    // only if a value stands before it and a closing bracket follows, with comments between them
    // ignored: {"a": 1,} is read, while [,] and {"a": 1,,} are not. Files with no content or only
    // comments count as read and empty.
    const Case cases[] = {
        {"header and an empty object", QByteArray(kHeader) + "{}\n", "{}", S::Read},
        {"comment after a value", "{\"a\": 1, // one\n\"b\": 2}", "{\"a\":1,\"b\":2}", S::Read},
        {"comment at the very end, no line feed", "{\"a\": 1}\n// done", "{\"a\":1}", S::Read},
        {"comment as the last line of the object", "{\"a\": 1 // note\n}", "{\"a\":1}", S::Read},
        {"// inside a string is text", "{\"url\": \"https://example.com//x\"} // c", "{\"url\":\"https://example.com//x\"}",
         S::Read},
        {"escaped quote keeps the string open", "{\"q\": \"say \\\"//hi\\\"\"}", "{\"q\":\"say \\\"//hi\\\"\"}", S::Read},
        {"escaped backslash closes the string", "{\"p\": \"C:\\\\\" // c\n}", "{\"p\":\"C:\\\\\"}", S::Read},
        {"three slashes", "/// header\n{\"a\": true}", "{\"a\":true}", S::Read},
        {"only comments", "// nothing here\n", "{}", S::Read},
        {"empty file", "", "{}", S::Read},
        {"a JSON array", "[1, 2]", "{}", S::Unreadable},
        {"comma after the last member", "{\"a\": 1,}", "{\"a\":1}", S::Read},
        {"comma after the last member, then a comment", "{\"a\": 1, // last\n}", "{\"a\":1}", S::Read},
        {"commas closing nested arrays and objects", "{\"a\": [1, \"x\",\n], \"b\": {\"c\": {},},\n}",
         "{\"a\":[1,\"x\"],\"b\":{\"c\":{}}}", S::Read},
        {"a comma and a bracket inside a string stay", "{\"a\": \"1,}\", // c\n}", "{\"a\":\"1,}\"}", S::Read},
        {"a comma with no member before it", "{\"a\": [,]}", "{}", S::Unreadable},
        {"a comma in place of a value", "{\"a\":,}", "{}", S::Unreadable},
        {"a doubled comma", "{\"a\": 1,,}", "{}", S::Unreadable},
        {"block comment", "{/* no */ \"a\": 1}", "{}", S::Unreadable},
        {"a lone slash", "{\"a\": 1} /", "{}", S::Unreadable},
        {"not UTF-8", "{\"a\": \"\xff\xfe\"}", "{}", S::Unreadable},
    };
    for (const Case &c : cases) {
        const QString folder = folderWith(c.file);
        const LibrarySettings::Reading reading = LibrarySettings::read(folder);
        EXPECT_EQ(compact(reading.settings.raw()), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(reading.state, c.state) << c.name;
        // load() gives the same settings without the state, so its caller cannot tell an
        // unreadable file from an empty one.
        EXPECT_EQ(LibrarySettings::load(folder), reading.settings) << c.name;
    }

    const QString empty = frondel::test::makeTempDir(QStringLiteral("library"));
    // A missing file has its own state, apart from Unreadable, because merge() may create the one
    // but must not touch the other.
    EXPECT_EQ(LibrarySettings::read(empty).state, LibrarySettings::FileState::Missing);
    EXPECT_TRUE(LibrarySettings::load(empty).raw().isEmpty());
}

TEST(LibrarySettingsTest, MergeWritesTheHeaderSortedKeysEscapedSlashesAndOneLineFeed)
{
    const QString folder = folderWith(
        "// my own notes\n"
        "{\n"
        "  \"zeta\": [1, 2.5, \"x\"], // keep me\n"
        "  \"aiGatewayModel\": \"alibaba/qwen3.8-max\",\n"
        "  \"libraryDescription\": \"Old words\",\n"
        "  \"modelPricing\": {\"gemini-3.6-flash\": {\"output\": 3, \"input\": 0.5}},\n"
        "  \"name\": \"Caf\xc3\xa9 \xe2\x80\x94 2024\"\n"
        "}\n");
    // A value sets its key and std::nullopt removes it. Removing a key that the file does not have
    // is no error and leaves no trace in the result.
    LibrarySettings::Changes changes;
    changes.insert(QStringLiteral("libraryDescription"), std::nullopt);
    changes.insert(QStringLiteral("autoTag"), QJsonValue(false));
    changes.insert(QStringLiteral("link"), QJsonValue(QStringLiteral("https://a.example/b")));
    changes.insert(QStringLiteral("notThere"), std::nullopt);
    EXPECT_EQ(LibrarySettings::merge(changes, folder), LibrarySettings::MergeOutcome::Written);

    // The comments of the old file are not carried over; the fixed header takes their place. Keys
    // are sorted at every level, so input comes before output although the file had them the other
    // way round, while array elements keep their order. Non-ASCII text is written as plain UTF-8.
    const QByteArray expected = QByteArray(kHeader) +
        "{\n"
        "    \"aiGatewayModel\": \"alibaba\\/qwen3.8-max\",\n"
        "    \"autoTag\": false,\n"
        "    \"link\": \"https:\\/\\/a.example\\/b\",\n"
        "    \"modelPricing\": {\n"
        "        \"gemini-3.6-flash\": {\n"
        "            \"input\": 0.5,\n"
        "            \"output\": 3\n"
        "        }\n"
        "    },\n"
        "    \"name\": \"Caf\xc3\xa9 \xe2\x80\x94 2024\",\n"
        "    \"zeta\": [\n"
        "        1,\n"
        "        2.5,\n"
        "        \"x\"\n"
        "    ]\n"
        "}\n";
    EXPECT_EQ(test::readAll(settingsFile(folder)), expected);

    // What was written reads back as what was merged.
    const LibrarySettings after = LibrarySettings::load(folder);
    // In JSON, \/ is just another spelling of a slash, so the escaping seen in the file does not
    // show in the values.
    EXPECT_EQ(after.aiGatewayModel(), QStringLiteral("alibaba/qwen3.8-max"));
    EXPECT_EQ(after.raw().value(QStringLiteral("link")).toString(), QStringLiteral("https://a.example/b"));
    EXPECT_FALSE(after.autoTag());
    EXPECT_FALSE(after.raw().contains(QStringLiteral("libraryDescription")));
}

TEST(LibrarySettingsTest, KeysAndTextsStartingWithAByteOrderMarkStayTheirOwn)
{
    // A key with a raw mark in front is another key than "autoTag" (and so
    // is one written with the mark escaped); Qt's reader used to drop the
    // mark, so a save wrote "autoTag" twice and flipped the setting.
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Case
    {
        const char *what;
        QByteArray file;
    };
    const Case cases[] = {
        {"raw mark in a key", "{\"" + bom + "autoTag\": false, \"autoTag\": true}\n"},
        {"escaped mark in a key", "{\"\\ufeffautoTag\": false, \"autoTag\": true}\n"},
        {"raw mark before the file and in a key", bom + "{\"" + bom + "autoTag\": false, \"autoTag\": true}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = folderWith(c.file + "");
        const LibrarySettings before = LibrarySettings::load(folder);
        // The plain key decides the setting, and a count of two shows that the marked key was kept
        // beside it and not folded into it.
        EXPECT_TRUE(before.autoTag());
        EXPECT_EQ(before.raw().size(), 2);

        LibrarySettings::Changes changes;
        // The value starts with the mark too, so that texts are covered as well as keys.
        changes.insert(QStringLiteral("note"), QJsonValue(QString(QChar(0xFEFF)) + QStringLiteral("hello")));
        ASSERT_EQ(LibrarySettings::merge(changes, folder), LibrarySettings::MergeOutcome::Written);
        const QByteArray written = test::readAll(settingsFile(folder));
        EXPECT_EQ(written.count("\"autoTag\""), 1) << written.toStdString();
        EXPECT_FALSE(written.contains(bom)) << "the mark is written escaped";
        EXPECT_TRUE(written.contains("\"\\ufeffautoTag\": false")) << written.toStdString();

        // Saved again and again, nothing changes meaning.
        ASSERT_EQ(LibrarySettings::merge({}, folder), LibrarySettings::MergeOutcome::Written);
        // Merging no changes still writes the file and reports Written. Equal bytes show that the
        // written format, read and written again, gives itself.
        EXPECT_EQ(test::readAll(settingsFile(folder)), written);
        const LibrarySettings after = LibrarySettings::load(folder);
        EXPECT_TRUE(after.autoTag());
        EXPECT_EQ(after.raw().value(QString(QChar(0xFEFF)) + QStringLiteral("autoTag")), QJsonValue(false));
        EXPECT_EQ(after.raw().value(QStringLiteral("note")).toString(), QString(QChar(0xFEFF)) + QStringLiteral("hello"));
    }
}

TEST(LibrarySettingsTest, MergeCreatesAMissingFile)
{
    const QString folder = frondel::test::makeTempDir(QStringLiteral("library"));
    // With no file to start from, the merge begins with an empty object and adds the header as
    // usual.
    EXPECT_EQ(LibrarySettings::merge({{QStringLiteral("libraryDescription"), QJsonValue(QStringLiteral("Surf"))}},
                                     folder),
              LibrarySettings::MergeOutcome::Written);
    EXPECT_EQ(test::readAll(settingsFile(folder)),
              QByteArray(kHeader) + "{\n    \"libraryDescription\": \"Surf\"\n}\n");

    // Removing the last key leaves an empty object, still with the header.
    LibrarySettings::merge({{QStringLiteral("libraryDescription"), std::nullopt}}, folder);
    // An empty object is written over two lines, as {, a line feed and }, and it still reads as a
    // normal settings file.
    EXPECT_EQ(test::readAll(settingsFile(folder)), QByteArray(kHeader) + "{\n}\n");
    EXPECT_EQ(LibrarySettings::read(folder).state, LibrarySettings::FileState::Read);
}

// A hand edit one comma away from valid must not be replaced by the merged
// keys alone: the description, models and prices in it would be lost.
TEST(LibrarySettingsTest, MergeNeverRewritesAFileItCouldNotRead)
{
    // The reader forgives a comma too many before a closing bracket, but it does not fill in one
    // that is missing between two members. The array is valid JSON and is still refused, since
    // settings need an object.
    const QByteArray files[] = {
        "{\n  \"libraryDescription\": \"Trail runs\"\n  \"geminiModel\": \"gemini-3.7-flash\"\n}\n", // a comma missing
        "[\"not\", \"an object\"]\n",
        "{\"libraryDescription\": \"Caf\xe9\"}\n", // Latin-1, not UTF-8
    };
    for (const QByteArray &bytes : files) {
        const QString folder = folderWith(bytes);
        EXPECT_EQ(LibrarySettings::merge({{QStringLiteral("autoTag"), QJsonValue(false)}}, folder),
                  LibrarySettings::MergeOutcome::FileUnreadable)
            << bytes.constData();
        EXPECT_EQ(test::readAll(settingsFile(folder)), bytes);
        // QDir::Hidden is needed because a temporary file whose name starts with a dot would
        // otherwise not be listed.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.jsonc"})
            << "no temporary file left behind";
    }
}

TEST(LibrarySettingsTest, AFailedWriteKeepsTheOldFile)
{
    const QString gone = frondel::test::testRoot() + QStringLiteral("/no such library");
    // The merge creates a missing file but not a missing library folder, so a mistyped path leaves
    // nothing behind.
    EXPECT_EQ(LibrarySettings::merge({{QStringLiteral("autoTag"), QJsonValue(false)}}, gone),
              LibrarySettings::MergeOutcome::WriteFailed);
    EXPECT_FALSE(QFileInfo::exists(gone));

    // Permission bits do not hold root back, so the write below would succeed and the test would
    // prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QByteArray bytes = "{\"geminiModel\": \"m\"}";
    const QString folder = folderWith(bytes);
    // Only the folder becomes read-only; the file in it keeps its own permissions. The failure
    // expected below therefore comes from the folder, in which no new file can be made or renamed
    // over the old one.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const auto outcome = LibrarySettings::merge({{QStringLiteral("autoTag"), QJsonValue(false)}}, folder);
    // The outcome is kept in a variable so that the folder is writable again before anything is
    // checked, which lets it be removed later even if a check fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(outcome, LibrarySettings::MergeOutcome::WriteFailed);
    EXPECT_EQ(test::readAll(settingsFile(folder)), bytes);
}

TEST(LibrarySettingsTest, TextGettersTrimAndFallBackToTheirDefaults)
{
    struct Case
    {
        const char *json;
        std::optional<QString> about;
        const char *gemini;
        const char *gateway;
    };
    // Text that is empty or only white space after trimming counts as not set, and so does a value
    // of another type: the number 3.6 is not turned into the text "3.6". The model getters then
    // give a default, whereas libraryAbout() gives std::nullopt and leaves the choice of a
    // replacement to its caller.
    const Case cases[] = {
        {"{}", std::nullopt, "gemini-3.6-flash", "alibaba/qwen3.8-max"},
        {R"({"libraryDescription": " \n\t ", "geminiModel": "", "aiGatewayModel": "  "})", std::nullopt,
         "gemini-3.6-flash", "alibaba/qwen3.8-max"},
        {R"({"libraryDescription": 5, "geminiModel": 3.6, "aiGatewayModel": ["x"]})", std::nullopt,
         "gemini-3.6-flash", "alibaba/qwen3.8-max"},
        {R"({"libraryDescription": "\n Climbing gyms \n", "geminiModel": " gemini-3.7-flash ", "aiGatewayModel": "deepseek/deepseek-v4-pro\n"})",
         QStringLiteral("Climbing gyms"), "gemini-3.7-flash", "deepseek/deepseek-v4-pro"},
    };
    for (const Case &c : cases) {
        const LibrarySettings s = settingsOf(c.json);
        EXPECT_EQ(s.libraryAbout(), c.about) << c.json;
        EXPECT_EQ(s.geminiModel(), QString::fromUtf8(c.gemini)) << c.json;
        EXPECT_EQ(s.aiGatewayModel(), QString::fromUtf8(c.gateway)) << c.json;
    }
}

TEST(LibrarySettingsTest, PromptOpensWithTheDescriptionAndLeavesRoomForTheProperties)
{
    // The prompt still contains {{PROPERTIES}} as literal text, so whoever uses it has to put the
    // properties in. This wording is the same whatever the description says.
    const QString rest = QStringLiteral(
        "\n\nThis is one clip from it. Watch it and fill in the response schema: a short name for the clip, a "
        "single concise line describing what happens, the library's properties, and the highlights \u2014 the "
        "moments an editor would actually use, each with a short title and its start and end time."
        "\n\nThe properties and their tags mean the following:"
        "\n\n{{PROPERTIES}}"
        "\n\nPick only tags that clearly apply to what is visible; leave lists empty and values unset rather than "
        "guessing.");
    // A description of nothing but white space is treated like a missing one and gives the default
    // opening sentence, not an empty first line.
    EXPECT_EQ(settingsOf("{\"libraryDescription\": \"  \\n\"}").aiPrompt(),
              QStringLiteral("This is b-roll footage from a fitness content library.") + rest);
    EXPECT_EQ(settingsOf("{\"libraryDescription\": \" Skate parks at dusk.\\n\"}").aiPrompt(),
              QStringLiteral("Skate parks at dusk.") + rest);
}

TEST(LibrarySettingsTest, PricingNormalisesModelKeysAndSkipsUnusableEntries)
{
    // Keys are trimmed and lose a leading models/ and endings such as -latest and -preview with or
    // without a date: models/gemini-3.6-flash-preview-09-2026 becomes gemini-3.6-flash. Letter
    // case is kept, so Gemini-2.5-Flash stays an entry of its own. A rate may be a number or a
    // text that is a number from end to end: "0.30" and "1e-1" pass, " 0.30" and "2.5$" do not. If
    // either rate is missing or unusable, the whole entry is dropped.
    const LibrarySettings s = settingsOf(R"({"modelPricing": {
        "models/gemini-3.6-flash-preview-09-2026": {"input": 0.5, "output": 2},
        " gemini-2.5-flash-latest ": {"input": "0.30", "output": "2.5"},
        "gemini-3.7-flash-preview-latest": {"input": 1, "output": 1},
        "Gemini-2.5-Flash": {"input": 9, "output": 9},
        "leading-space": {"input": " 0.30", "output": 1},
        "currency": {"input": 1, "output": "2.5$"},
        "missing-output": {"input": 1},
        "word": {"input": 1, "output": "cheap"},
        "not-an-object": 3,
        "exponent": {"input": "1e-1", "output": -0}
    }})");
    const QHash<QString, ModelPricing::Rate> expected{
        {QStringLiteral("gemini-3.6-flash"), {0.5, 2}},
        {QStringLiteral("gemini-2.5-flash"), {0.3, 2.5}},
        {QStringLiteral("gemini-3.7-flash"), {1, 1}},
        {QStringLiteral("Gemini-2.5-Flash"), {9, 9}},
        {QStringLiteral("exponent"), {0.1, 0}},
    };
    EXPECT_EQ(s.modelPricing().overrides, expected);
    // A modelPricing that is not an object gives no overrides, the same as having none at all.
    EXPECT_TRUE(settingsOf(R"({"modelPricing": ["x"]})").modelPricing().overrides.isEmpty());
    EXPECT_TRUE(LibrarySettings().modelPricing().overrides.isEmpty());
}

TEST(LibrarySettingsTest, AutoTagAndConcurrencyDefaultsAndLimits)
{
    struct Case
    {
        const char *json;
        bool autoTag;
        int concurrency;
    };
    // Only the JSON value false turns autoTag off; "false", 0 and null leave it on. Whole numbers
    // for aiConcurrency are limited to 1 through 8, so -2 gives 1 and 20 gives 8. Other types and
    // fractions fall back to the default of 4, so 2.5 is not rounded and "3" is not parsed. 1e300
    // is a whole number far beyond the range of int, so the limit has to apply before any
    // conversion for it to end up as 8.
    const Case cases[] = {
        {"{}", true, 4},
        {R"({"autoTag": false, "aiConcurrency": 3})", false, 3},
        {R"({"autoTag": true, "aiConcurrency": 0})", true, 1},
        {R"({"autoTag": "false", "aiConcurrency": -2})", true, 1},
        {R"({"autoTag": 0, "aiConcurrency": 20})", true, 8},
        {R"({"autoTag": null, "aiConcurrency": "3"})", true, 4},
        {R"({"aiConcurrency": 2.5})", true, 4},
        {R"({"aiConcurrency": true})", true, 4},
        {R"({"aiConcurrency": 8})", true, 8},
        {R"({"aiConcurrency": 1e300})", true, 8},
    };
    for (const Case &c : cases) {
        const LibrarySettings s = settingsOf(c.json);
        EXPECT_EQ(s.autoTag(), c.autoTag) << c.json;
        EXPECT_EQ(s.aiConcurrency(), c.concurrency) << c.json;
    }
}
