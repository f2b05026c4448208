/*
 * Turns stored settings JSON into library preferences and back, and checks both directions by
 * text. A case's JSON goes through settingsOf() into LibraryPrefs::fromSettings(), and describe()
 * flattens the result to one line that is compared with the expected one. The write test runs the
 * other way: asSettings() yields a set of changes, which are applied by hand to a settings object
 * holding older keys and then read again. The last test covers how a shelf without a stored look
 * differs from one that stores the default look.
 */
#include "Support/LibraryPrefs.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace frondel {
namespace {

// One line per preference, looks as compact JSON, so a failure shows the
// whole outcome.
QString describe(const LibraryPrefs &prefs)
{
    // The bool flags print as 0 or 1, which is the form kDefaults and the expected strings use.
    QStringList parts{QStringLiteral("playbackMono=%1").arg(prefs.playbackMono),
                      QStringLiteral("exportMono=%1").arg(prefs.exportMono),
                      QStringLiteral("track=%1").arg(rawValue(prefs.preferredAudioTrack)),
                      QStringLiteral("skimming=%1").arg(prefs.skimming)};
    // Shelves come out in the order of the views container, not that of the JSON keys, so an
    // expected string must list them in that order. A shelf without an entry adds nothing.
    for (const auto &[shelf, view] : prefs.views)
        parts << rawValue(shelf) + QLatin1Char('=') + QString::fromUtf8(view.toJsonText());
    return parts.join(QLatin1Char(' '));
}

// The check does not stop the test: a malformed literal is reported, then read as an empty object,
// which yields plain defaults.
LibrarySettings settingsOf(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    EXPECT_TRUE(document.isObject()) << json;
    return LibrarySettings(document.object());
}

const char *const kDefaults = "playbackMono=1 exportMono=1 track=stereo skimming=1";
// These macros are string literals, so the compiler joins them with their neighbours. The same
// text serves as input and as expected output, which works only while the keys stay in
// alphabetical order without spaces, as compact QJsonObject output has them.
#define SORT_NEWEST R"({"ascending":false,"key":{"imported":{}}})"
#define VIEW_TABLE R"({"layout":"table","sort":)" SORT_NEWEST R"(,"wrapped":["name"]})"
// The columns value is itself JSON kept as a string, so its inner quotes stay escaped here. It
// must not become a nested object.
#define VIEW_GRID_COLS R"({"columns":"{\"order\":[1]}","layout":"grid","sort":)" SORT_NEWEST R"(,"wrapped":[]})"
#define VIEW_DEFAULT R"({"layout":"grid","sort":)" SORT_NEWEST R"(,"wrapped":[]})"
#define VIEW_TABLE_DEFAULT R"({"layout":"table","sort":)" SORT_NEWEST R"(,"wrapped":[]})"

TEST(LibraryPrefs, ReadsEachPreferenceOnItsOwn)
{
    struct Case
    {
        const char *settings;
        QString expected;
    };
    const QString d = QString::fromLatin1(kDefaults);
    // For the All shelf, a decodable allView wins, then libraryView, then browserLayout and
    // tableColumns. For example, an allView of {"layout":"grid"} lacks the other parts of a look
    // and does not decode, so the table look in libraryView is used. The last two keys create an
    // entry merely by being present: a null browserLayout still gives all= with the default look.
    const Case cases[] = {
        {"{}", d},
        {R"({"playbackMono":false,"exportMono":false,"skimming":false,"preferredAudioTrack":"mono"})",
         QStringLiteral("playbackMono=0 exportMono=0 track=mono skimming=0")},
        // Wrong types and unknown names leave the default, key by key.
        {R"({"playbackMono":"no","exportMono":0,"skimming":null,"preferredAudioTrack":"MONO"})", d},
        {R"({"preferredAudioTrack":2,"exportMono":false})",
         QStringLiteral("playbackMono=1 exportMono=0 track=stereo skimming=1")},
        {R"({"preferredAudioTrack":"spatial"})", QStringLiteral("playbackMono=1 exportMono=1 track=spatial skimming=1")},
        // Shelf looks under their own keys; an undecodable one is dropped.
        {R"({"readyView":)" VIEW_TABLE R"(,"archiveView":)" VIEW_GRID_COLS R"(,"inProgressView":{"layout":"list"}})",
         d + QStringLiteral(" ready=" VIEW_TABLE " archive=" VIEW_GRID_COLS)},
        {R"({"allView":")" "grid" R"("})", d}, // a look stored as text is not a look
        // Older keys fill shelves that have no look of their own.
        {R"({"libraryView":)" VIEW_TABLE R"(,"inboxView":)" VIEW_GRID_COLS R"(})",
         d + QStringLiteral(" all=" VIEW_TABLE " inProgress=" VIEW_GRID_COLS)},
        {R"({"allView":)" VIEW_GRID_COLS R"(,"libraryView":)" VIEW_TABLE R"(,"browserLayout":"table"})",
         d + QStringLiteral(" all=" VIEW_GRID_COLS)},
        {R"({"allView":{"layout":"grid"},"libraryView":)" VIEW_TABLE R"(})", d + QStringLiteral(" all=" VIEW_TABLE)},
        {R"({"libraryView":)" VIEW_TABLE R"(,"browserLayout":"grid"})", d + QStringLiteral(" all=" VIEW_TABLE)},
        {R"({"browserLayout":"table"})", d + QStringLiteral(" all=" VIEW_TABLE_DEFAULT)},
        {R"({"browserLayout":"list"})", d + QStringLiteral(" all=" VIEW_DEFAULT)},
        {R"({"tableColumns":"{\"order\":[1]}"})", d + QStringLiteral(" all=" VIEW_GRID_COLS)},
        {R"({"tableColumns":42})", d + QStringLiteral(" all=" VIEW_DEFAULT)},
        {R"({"browserLayout":null})", d + QStringLiteral(" all=" VIEW_DEFAULT)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(LibraryPrefs::fromSettings(settingsOf(c.settings))), c.expected) << c.settings;
}

// Every key gets an entry in the changes, either a value to write or an empty optional to remove:
// six of each make the twelve.
TEST(LibraryPrefs, WritesAllTwelveEntriesAndReadsThemBack)
{
    LibraryPrefs prefs;
    prefs.exportMono = false;
    prefs.preferredAudioTrack = PreferredAudioTrack::Spatial;
    // Neither shelf has an entry yet, so each update starts from the default look and changes only
    // the named fields.
    prefs.updateView(Shelf::Archive, [](ViewState &v) { v.layout = BrowserLayout::Table; });
    prefs.updateView(Shelf::Library, [](ViewState &v) {
        v.columns = QStringLiteral("{\"hidden\":[\"status\"]}");
        v.wrapped = {QStringLiteral("name"), QStringLiteral("description")};
    });

    const LibrarySettings::Changes changes = prefs.asSettings();
    QStringList written;
    QStringList removed;
    // An empty optional means that the key must be removed from the file, so absent shelves and
    // the older keys land in the second list.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        (it.value() ? written : removed) << it.key();
    EXPECT_EQ(written.join(u','), QStringLiteral("archiveView,exportMono,playbackMono,preferredAudioTrack,readyView,skimming"));
    EXPECT_EQ(removed.join(u','), QStringLiteral("allView,browserLayout,inProgressView,inboxView,libraryView,tableColumns"));
    EXPECT_EQ(changes.value(QStringLiteral("preferredAudioTrack")).value(), QJsonValue(QStringLiteral("spatial")));
    EXPECT_TRUE(changes.value(QStringLiteral("archiveView"))->isObject()); // nested, not a string

    // Applied to a file holding older keys, the result reads back equal.
    QJsonObject raw = settingsOf(R"({"libraryView":)" VIEW_TABLE R"(,"browserLayout":"table","autoTag":false})").raw();
    // Removal matters as much as insertion here. A libraryView left in place would fill the All
    // shelf, which prefs has no entry for, and the comparison below would fail.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value())
            raw.insert(it.key(), *it.value());
        else
            raw.remove(it.key());
    }
    // The text comparison comes first because its failure shows both outcomes, while the equality
    // check after it gives only true or false.
    EXPECT_EQ(describe(LibraryPrefs::fromSettings(LibrarySettings(raw))), describe(prefs));
    EXPECT_TRUE(LibraryPrefs::fromSettings(LibrarySettings(raw)) == prefs);
}

TEST(LibraryPrefs, ViewOfAShelfFallsBackToTheDefaultLook)
{
    LibraryPrefs prefs;
    // Asking for a missing look returns the default without storing it, so reading never adds
    // entries to views.
    EXPECT_EQ(prefs.view(Shelf::All), ViewState::defaultState());
    EXPECT_TRUE(prefs.views.empty());
    // A reset stores the default look as the shelf's entry.
    prefs.updateView(Shelf::All, [](ViewState &v) { v = ViewState::defaultState(); });
    EXPECT_EQ(prefs.views.size(), 1u);
    // An explicit default look is not equal to no entry at all, although view() answers the same
    // for both.
    EXPECT_FALSE(prefs == LibraryPrefs());
    // The Library shelf is stored under "readyView", so the key cannot be derived from the
    // enumerator's name.
    EXPECT_EQ(LibraryPrefs::viewKey(Shelf::Library), QStringLiteral("readyView"));
    EXPECT_EQ(LibraryPrefs::viewKey(Shelf::InProgress), QStringLiteral("inProgressView"));
}

} // namespace
} // namespace frondel
