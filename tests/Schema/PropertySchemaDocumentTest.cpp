// The export from a library, the text of properties.jsonc, the guide and the
// folder writer. The golden files in tests/data/schema are the exact texts;
// regenerate properties.jsonc only after reading the difference.
#include "Schema/SchemaFixture.h"

#include "Support/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <sys/stat.h>
#include <unistd.h>

namespace frondel::test {
namespace {

QString goldenPath(const QString &name)
{
    QString data = qEnvironmentVariable("FRONDEL_TEST_DATA");
    return data + QStringLiteral("/schema/") + name;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<cannot read %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

class PropertySchemaDocumentTest : public SchemaFixture
{
protected:
    void SetUp() override
    {
        SchemaFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Every type, the role, tags with and without colour, a select property
    // without tags, tags left on a yes/no property, and names that need
    // escaping.
    void fillLibrary()
    {
        const qint64 tags = addField(QStringLiteral("Tags"), QStringLiteral("multiSelect"), 0,
                                     QStringLiteral("role = 'tags', description = 'Loose tags.'"));
        addTag(tags, QStringLiteral("beta"));
        addTag(tags, QStringLiteral("Alpha"), QStringLiteral("#FF9500"), QStringLiteral("First."));
        addTag(tags, QStringLiteral("gym"));
        addTag(tags, QStringLiteral("Gym"));
        const qint64 mood = addField(QStringLiteral("Mood \"quoted\" \\ back"), QStringLiteral("singleSelect"), 1,
                                     QStringLiteral("aiMode = 'manual'"));
        addTag(mood, QStringLiteral("Calm\tTab"), QStringLiteral("#00FF00"));
        addTag(mood, QStringLiteral("Line\nFeed"));
        addTag(mood, QStringLiteral("Ctl") + QChar(0x0001));
        addTag(mood, QStringLiteral("Fire 🔥"));
        addField(QStringLiteral("Empty select"), QStringLiteral("multiSelect"), 2);
        const qint64 flag = addField(QStringLiteral("Drone"), QStringLiteral("boolean"), 3);
        leftBehind = addTag(flag, QStringLiteral("Left behind"));
        addField(QStringLiteral("Notes"), QStringLiteral("text"), 4, QStringLiteral("multiline = 1"));
        addField(QStringLiteral("Energy"), QStringLiteral("scale"), 5,
                 QStringLiteral("scaleSymbol = 'flame', aiMode = 'manual', description = 'Line one.\nLine two.'"));
    }

    qint64 leftBehind = 0;
    const QDateTime kDate = QDateTime(QDate(2026, 3, 4), QTime(15, 7), QTimeZone::utc());
};

TEST_F(PropertySchemaDocumentTest, WritesTheLibraryAsTheGoldenText)
{
    fillLibrary();
    const QString text = exported().jsonc(QStringLiteral("Footage"), kDate);
    if (qEnvironmentVariableIsSet("FRONDEL_WRITE_GOLDEN")) {
        QFile out(goldenPath(QStringLiteral("properties.jsonc")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    EXPECT_EQ(text.toStdString(), readText(goldenPath(QStringLiteral("properties.jsonc"))).toStdString());
}

TEST_F(PropertySchemaDocumentTest, EmptyLibraryAndHeaderName)
{
    const QString text = exported().jsonc(QStringLiteral("Two\nLines\r\x01" "and\u2028more"), kDate);
    EXPECT_TRUE(text.contains(QStringLiteral("  \"properties\": [\n  ],\n"))) << text.toStdString();
    // The name stays on its comment line: breaks and controls are spaces.
    EXPECT_EQ(text.section(QLatin1Char('\n'), 0, 0).toStdString(),
              "// Frondel properties — exported Mar 4, 2026, 4:07 PM from “Two Lines  and more”."); // Berlin time, as the tests run
}

TEST_F(PropertySchemaDocumentTest, QuotesEveryControlAndKeepsTheRest)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("plain"), QStringLiteral("\"plain\"")},
        {QStringLiteral("a\"b\\c"), QStringLiteral("\"a\\\"b\\\\c\"")},
        {QStringLiteral("\t\n\r"), QStringLiteral("\"\\t\\n\\r\"")},
        {QString(QChar(0x0001)) + QChar(0x001B) + QChar(0x0008) + QChar(0x000C), QStringLiteral("\"\\u0001\\u001B\\u0008\\u000C\"")},
        {QString(QChar(0x007F)) + QStringLiteral("é🔥"), QStringLiteral("\"") + QChar(0x007F) + QStringLiteral("é🔥\"")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PropertySchemaDocument::quote(c.in).toStdString(), c.out.toStdString());
}

TEST_F(PropertySchemaDocumentTest, GuideIsTheFixedText)
{
    EXPECT_EQ(PropertySchemaDocument::instructions().toStdString(),
              readText(goldenPath(QStringLiteral("INSTRUCTIONS.md"))).toStdString());
}

TEST_F(PropertySchemaDocumentTest, ExportParsesBackToTheSameDocument)
{
    fillLibrary();
    const PropertySchemaDocument doc = exported();
    ASSERT_EQ(doc.properties.size(), 6);
    EXPECT_TRUE(doc.properties.at(3).options.isEmpty()); // tags of a yes/no property are not exported
    const PropertySchemaDocument back = PropertySchemaDocument::parse(doc.jsonc(QStringLiteral("L"), kDate).toUtf8());
    EXPECT_EQ(back, doc);
    // And an unedited export fits its library with nothing to change
    // (except the tag left on the yes/no property, which the check reports).
    EXPECT_EQ(lines(problemsOf(doc.jsonc(QStringLiteral("L"), kDate))),
              QStringLiteral("Tag “Left behind” (id %1, in “Drone”) is in the library but not in the file. Keep it "
                             "under its property or list it under migration.options.")
                  .arg(leftBehind)
                  .toStdString());
}

// What the writer may replace, and what it must leave alone.
TEST_F(PropertySchemaDocumentTest, WriteReplacesOnlyWhatAnExportCanLeave)
{
    fillLibrary();
    const PropertySchemaDocument doc = exported();
    const QString base = makeTempDir(QStringLiteral("export"));

    // A new folder, with missing parents.
    const QString fresh = base + QStringLiteral("/a/b/Frondel Properties");
    EXPECT_EQ(doc.write(fresh, QStringLiteral("L")).toStdString(), (fresh + QStringLiteral("/properties.jsonc")).toStdString());
    EXPECT_EQ(QDir(fresh).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(',')).toStdString(),
              "INSTRUCTIONS.md,properties.jsonc");

    // An earlier export is replaced; nothing is left beside it.
    writeFile(fresh + QStringLiteral("/properties.jsonc"), "old");
    doc.write(fresh, QStringLiteral("L"));
    EXPECT_TRUE(readText(fresh + QStringLiteral("/properties.jsonc")).startsWith(QStringLiteral("// Frondel")));
    EXPECT_EQ(QDir(base + QStringLiteral("/a/b")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

    // A file of that name becomes the folder.
    const QString file = base + QStringLiteral("/file");
    writeFile(file, "x");
    doc.write(file, QStringLiteral("L"));
    EXPECT_TRUE(QFileInfo(file).isDir());

    // A link is replaced as a link: what it pointed at is untouched.
    const QString kept = makeTempDir(QStringLiteral("kept"));
    writeFile(kept + QStringLiteral("/precious.txt"), "keep me");
    const QString linkPath = base + QStringLiteral("/link");
    ASSERT_EQ(::symlink(QFile::encodeName(kept).constData(), QFile::encodeName(linkPath).constData()), 0);
    doc.write(linkPath, QStringLiteral("L"));
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
    EXPECT_TRUE(QFile::exists(kept + QStringLiteral("/precious.txt")));

    // A folder with anything else in it is refused and left as it was.
    const QString busy = base + QStringLiteral("/busy");
    QDir().mkpath(busy);
    writeFile(busy + QStringLiteral("/properties.jsonc"), "mine");
    writeFile(busy + QStringLiteral("/notes.txt"), "mine too");
    try {
        doc.write(busy, QStringLiteral("L"));
        ADD_FAILURE() << "a folder with other files was replaced";
    } catch (const FileSystemError &e) {
        EXPECT_TRUE(e.description().contains(busy)) << e.description().toStdString();
    }
    EXPECT_EQ(readText(busy + QStringLiteral("/properties.jsonc")).toStdString(), "mine");

    // A FIFO is no file to replace.
    const QString fifo = base + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(doc.write(fifo, QStringLiteral("L")), FileSystemError);
}

TEST_F(PropertySchemaDocumentTest, FailedWriteLeavesTheOldExport)
{
    const PropertySchemaDocument doc = exported();
    const QString base = makeTempDir(QStringLiteral("export"));
    const QString target = base + QStringLiteral("/out");
    doc.write(target, QStringLiteral("first"));
    const QString before = readText(target + QStringLiteral("/properties.jsonc"));
    // A parent that cannot be written to: the new folder cannot be built.
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0500), 0);
    if (::access(QFile::encodeName(base).constData(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_THROW(doc.write(target, QStringLiteral("second")), FileSystemError);
    ::chmod(QFile::encodeName(base).constData(), 0700);
    EXPECT_EQ(readText(target + QStringLiteral("/properties.jsonc")).toStdString(), before.toStdString());
}

TEST_F(PropertySchemaDocumentTest, ReadFileRefusesWhatIsNoPropertiesFile)
{
    const QString base = makeTempDir(QStringLiteral("read"));
    const QString fifo = base + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(PropertySchemaDocument::readFile(fifo), FileSystemError); // at once, without a writer
    EXPECT_THROW(PropertySchemaDocument::readFile(base), FileSystemError);
    EXPECT_THROW(PropertySchemaDocument::readFile(base + QStringLiteral("/missing")), FileSystemError);

    const QString big = base + QStringLiteral("/big.jsonc");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(PropertySchemaDocument::kMaxFileSize + 1));
    }
    try {
        PropertySchemaDocument::readFile(big);
        ADD_FAILURE() << "a file above the limit was read";
    } catch (const PropertySchemaError &e) {
        EXPECT_EQ(lines(e.problems()), "The file is too large to be a properties file.");
    }
}

} // namespace
} // namespace frondel::test
