/*
 * Runs tables of names through the file name helpers: splitting off an extension, replacing
 * characters that could lead out of a folder, and cutting long names to 255 bytes of UTF-8. The
 * length cases count bytes, not QChars, since one character can take up to four bytes.
 */
#include "Models/FileNames.h"

#include <gtest/gtest.h>

using namespace frondel;

TEST(FileNames, PathExtension)
{
    // The split is at the last dot, so "a.tar.gz" gives "gz" and "a.tar". A dot at the very start
    // does not begin an extension, which leaves ".hidden" whole.
    const struct
    {
        const char *name, *extension, *stem;
    } cases[] = {
        {"IMG_0001.MOV", "MOV", "IMG_0001"}, {"trip.final", "final", "trip"}, {"a.tar.gz", "gz", "a.tar"},
        {"noext", "", "noext"},              {".hidden", "", ".hidden"},      {"", "", ""},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(pathExtension(QString::fromUtf8(row.name)), QString::fromUtf8(row.extension)) << row.name;
        EXPECT_EQ(deletingPathExtension(QString::fromUtf8(row.name)), QString::fromUtf8(row.stem)) << row.name;
    }
}

TEST(FileNames, SanitizedNamesStayInsideTheirFolder)
{
    // Slashes and NUL become hyphens, and so does each leading dot. "../../etc/passwd" first reads
    // "..-..-etc-passwd", then its two leading dots turn into "--"; the later ".." stays, being
    // harmless inside a name. An empty name becomes "-", so a result is not empty.
    const struct
    {
        QString name, expected;
    } cases[] = {
        {QStringLiteral("Jump.MOV"), QStringLiteral("Jump.MOV")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("---..-etc-passwd")},
        {QStringLiteral("a/b.mov"), QStringLiteral("a-b.mov")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("x.mov"), QStringLiteral("nul-x.mov")},
        {QStringLiteral(".hidden.mov"), QStringLiteral("-hidden.mov")},
        {QStringLiteral(".."), QStringLiteral("--")},
        {QString(), QStringLiteral("-")},
        {QStringLiteral("Beach day \u2013 highlight.MOV"), QStringLiteral("Beach day \u2013 highlight.MOV")},
    };
    for (const auto &row : cases)
        EXPECT_EQ(sanitizedFileName(row.name), row.expected) << row.name.toStdString();
}

TEST(FileNames, LongNamesAreCutToTheByteLimitKeepingTheExtension)
{
    // 200 three-byte characters: 600 bytes of UTF-8.
    const QString base = QString(200, QChar(0x2013));
    // ".MOV" takes 4 of the 255 bytes, leaving 251 for the base. 83 characters of 3 bytes fill
    // 249, and an 84th would need 252.
    const QString cut = sanitizedFileName(base + QStringLiteral(".MOV"));
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".MOV")));
    EXPECT_EQ(cut.toUtf8().size(), 249 + 4); // 83 whole characters, never half of one
    // Characters outside the BMP are never split between their surrogates.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\x8A").repeated(100); // 400 bytes
    // 63 characters of 4 bytes make 252 bytes; a 64th would reach 256.
    const QString cutEmoji = sanitizedFileName(emoji);
    EXPECT_EQ(cutEmoji.toUtf8().size(), 252);
    // A lone surrogate would not survive the trip through UTF-8, so an equal result shows that the
    // cut fell between characters.
    EXPECT_EQ(QString::fromUtf8(cutEmoji.toUtf8()), cutEmoji);
    // A name within the limit is untouched.
    const QString fits = QString(251, QLatin1Char('a')) + QStringLiteral(".mov");
    // 251 + 4 bytes is exactly 255, so the limit itself is still allowed.
    EXPECT_EQ(sanitizedFileName(fits), fits);
}
