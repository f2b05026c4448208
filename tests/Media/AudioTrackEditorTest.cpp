/*
 * Checks how a movie's audio tracks are listed and how the preferred one is switched on, using
 * small generated files. An edit is judged twice: by the enabled flags read back from the file,
 * and by comparing all its bytes with those from before. Audio track numbers start at 2 in these
 * movies. The remaining tests cover refusals and failures, up to an edit that breaks off on a file
 * with two names.
 */
#include "Media/AudioTrackEditor.h"

#include "Harness/TestEnvironment.h"
#include "Harness/MediaFixtures.h"
#include "Library/Library.h"
#include "Media/QuickTimeBoxes.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace frondel;
using namespace frondel::test;

namespace {

using Layout = PreferredAudioTrack;

// How many bytes differ between two files of equal size (-1 when sizes differ).
int changedBytes(const QByteArray &a, const QByteArray &b)
{
    // The negative result also fails the callers' lower bound of 1, so a resized file can't pass
    // as a small change.
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

} // namespace

TEST(AudioTrackEditor, ListsTracksWithFlagsAndLayouts)
{
    const QString path = makeTempDir(QStringLiteral("tracks")) + QStringLiteral("/phone.mov");
    // Each entry gives channel count, enabled flag and, optionally, a codec tag. Four channels are
    // listed as spatial only with the apac tag; without it the layout is unknown, as the last
    // track shows.
    ASSERT_TRUE(makeMultiTrackMovie(path, {{2, true}, {4, false, "apac"}, {1, false}, {4, false}}));
    const QList<AudioTrackEditor::TrackInfo> expected{
        {2, true, Layout::Stereo}, {3, false, Layout::Spatial}, {4, false, Layout::Mono}, {5, false, std::nullopt}};
    EXPECT_EQ(AudioTrackEditor::audioTracks(path), expected);

    const QString silent = makeTempDir(QStringLiteral("tracks")) + QStringLiteral("/silent.mov");
    ASSERT_TRUE(makeClip(silent, 1.0, 160, 120, false));
    EXPECT_TRUE(AudioTrackEditor::audioTracks(silent).isEmpty());
}

TEST(AudioTrackEditor, AppliesThePreferredTrackByRewritingOnlyTheFlags)
{
    // The expected return value of apply is in rewrites, and flagsAfter holds the state of every
    // audio track afterwards.
    struct Case
    {
        const char *name;
        QList<AudioTrackSpec> tracks;
        Layout preferred;
        bool rewrites;
        const char *flagsAfter;
    };
    // The first track with the preferred layout goes on and the others go off, even if several
    // match or several were on. Nothing is written when no track matches, when the flags are
    // already right, or when there is a single audio track, even one that is off. An .mp4 is left
    // alone, while .MOV counts as .mov.
    const Case cases[] = {
        {"spatial.mov", {{2, true}, {4, false, "apac"}}, Layout::Spatial, true, "2:off 3:on"},
        {"no-mono.mov", {{2, true}, {4, false, "apac"}}, Layout::Mono, false, "2:on 3:off"},
        {"first-stereo.mov", {{2, false}, {2, false}}, Layout::Stereo, true, "2:on 3:off"},
        {"both-enabled.mov", {{2, true}, {1, true}}, Layout::Stereo, true, "2:on 3:off"},
        {"already.mov", {{1, false}, {2, true}}, Layout::Stereo, false, "2:off 3:on"},
        {"not-apac.mov", {{2, true}, {4, false}}, Layout::Spatial, false, "2:on 3:off"},
        {"single.mov", {{2, false}}, Layout::Stereo, false, "2:off"},
        {"CLIP.MOV", {{1, true}, {2, false}}, Layout::Stereo, true, "2:off 3:on"},
        {"three.mp4", {{1, true}, {2, false}, {2, false}}, Layout::Stereo, false, "2:on 3:off 4:off"},
    };
    const QString dir = makeTempDir(QStringLiteral("apply"));
    for (const Case &c : cases) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(makeMultiTrackMovie(path, c.tracks)) << c.name;
        const QByteArray before = readAll(path);
        EXPECT_EQ(AudioTrackEditor::apply(c.preferred, path), c.rewrites) << c.name;
        EXPECT_EQ(audioEnabledFlags(path).toStdString(), std::string(c.flagsAfter)) << c.name;
        const QByteArray after = readAll(path);
        if (c.rewrites) {
            // One flag byte per track that changed, nothing else.
            EXPECT_GE(changedBytes(before, after), 1) << c.name;
            // In spatial.mov two tracks change and so two bytes differ; in first-stereo.mov only
            // track 2 does.
            EXPECT_LE(changedBytes(before, after), c.tracks.size()) << c.name;
            // What the file says now is what a second call wants.
            EXPECT_FALSE(AudioTrackEditor::apply(c.preferred, path)) << c.name;
        } else {
            EXPECT_EQ(after, before) << c.name;
        }
    }
}

TEST(AudioTrackEditor, EditsOnlyQuickTimeFiles)
{
    const QString path = makeTempDir(QStringLiteral("edit")) + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(makeMultiTrackMovie(path, {{2, true}, {2, false}}));
    try {
        // A direct request on an MP4 throws, whereas apply just returns false for one.
        AudioTrackEditor::setDefault(3, path);
        FAIL() << "an MP4 file was edited";
    } catch (const AudioTrackEditor::EditFailure &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Audio tracks can only be edited in QuickTime (.mov) files."));
        EXPECT_EQ(e.description(), e.message());
    }
    EXPECT_EQ(audioEnabledFlags(path), QStringLiteral("2:on 3:off"));
}

TEST(AudioTrackEditor, ListingAnUnreadableFileThrows)
{
    const QString path = makeTempDir(QStringLiteral("edit")) + QStringLiteral("/junk.mov");
    ASSERT_TRUE(writeFile(path, QByteArrayLiteral("not a movie")));
    // Any exception type will do; an empty list would look like a readable movie without sound.
    EXPECT_ANY_THROW(AudioTrackEditor::audioTracks(path));
    EXPECT_ANY_THROW(AudioTrackEditor::apply(PreferredAudioTrack::Stereo, path));
}

// A file with a second name is edited into a copy; an edit that fails there
// (a header the patcher will not touch) leaves both names on the old bytes
// and no copy beside them.
TEST(AudioTrackEditor, AFailedEditOfAFileWithAnotherNameLeavesBothNamesAsTheyWere)
{
    const QString root = makeTempDir(QStringLiteral("library"));
    Library::openOrCreate(root);
    const QString folder = root + QStringLiteral("/originals/2024/03");
    const QString path = folder + QStringLiteral("/clip.mov");
    // The mono track is off, so preferring mono really needs an edit. Had it been on alone, apply
    // would return before reaching the patch that has to fail.
    ASSERT_TRUE(makeMultiTrackMovie(path, {{2, true}, {1, false}}));
    // A movie fragment after the header: the tracks list, the patch refuses.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // An empty box: a big-endian size of 8 that counts the header itself, then the type. The
    // length is passed because the data starts with zero bytes, where a C string would end.
    file.write(QByteArray("\0\0\0\x08moof", 8));
    file.close();
    const QString other = makeTempDir(QStringLiteral("backup")) + QStringLiteral("/clip.mov");
    // A hard link gives the same file a second name, which works only if both folders are on one
    // file system.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const QByteArray before = readAll(path);

    EXPECT_THROW(AudioTrackEditor::apply(PreferredAudioTrack::Mono, path, LibraryPaths(root)), quicktime::MovieHeaderError);
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(readAll(other), before);
    EXPECT_EQ(filesUnder(folder), QStringList{QStringLiteral("clip.mov")});
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Still two links means that path and other remain one file. Replacing path with a copy would
    // leave it with a count of 1, even if the bytes were equal.
    EXPECT_EQ(st.st_nlink, 2u);
}
