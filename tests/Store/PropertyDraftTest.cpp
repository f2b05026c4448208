// Drafts of pending clip edits written through the store, and the edit
// session that holds a page's draft and its trim controller.
#include "Store/LibraryStoreEditFixture.h"

#include "Store/EditSession.h"
#include "Store/PropertyDraft.h"

#include <QSignalSpy>

using namespace frondel;
using namespace frondel::test;
using ScalarEdit = PropertyDraft::ScalarEdit;

namespace {

// Tests drafts of clip edits, written either at once by apply or through applyInBackground, and
// the session that owns a draft. The two table tests give each case a fresh library with the same
// two clips, fill a draft, write it and compare one text that sums up both clips. That text
// includes the clip status, because a clip that is really changed moves from new to draft while an
// untouched one stays new. The remaining tests cover change signals, equality of edits and object
// lifetimes.
class PropertyDraftTest : public LibraryStoreEditFixture
{
protected:
    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        openLibrary();
        browser = &addBrowser(QStringLiteral("browser"));
    }

    // Fills the library that is open at the moment, so it has to run again after each open. It
    // also resets the member ids, which belong to one library only.
    void prepare()
    {
        mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"), 1);
        approved = addField(QStringLiteral("Approved"), QStringLiteral("boolean"), 2);
        notes = addField(QStringLiteral("Notes"), QStringLiteral("text"), 3);
        calm = addTag(mood, QStringLiteral("calm"));
        a = addClip(QStringLiteral("a"), QStringLiteral("same"));
        b = addClip(QStringLiteral("b"));
        // Both clips start with Approved = yes and Notes = "x", so a case can tell a clear or a
        // change from a value that was absent.
        for (const QString &clip : {a, b}) {
            execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue) VALUES ('%1', %2, 1)")
                        .arg(clip)
                        .arg(approved));
            execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, textValue) VALUES ('%1', %2, 'x')")
                        .arg(clip)
                        .arg(notes));
        }
        // Lets the work caused by the setup finish and then discards the recorded window calls, so
        // that outcome() counts reloads from the draft alone.
        settle();
        browser->takeCalls();
    }

    // Every clip as "name/description/status/tags/values", and the number of
    // reloads the windows got.
    QString outcome() const
    {
        QStringList out;
        for (const QString &clip : {a, b}) {
            const QString row = rows(QStringLiteral("SELECT name, description, status FROM mediaItem WHERE id = '%1'")
                                         .arg(clip))
                                    .value(0);
            // A field here has either a boolean or a text value, so COALESCE picks the one that is
            // set, giving for example "1" or "x" after the field id.
            const QStringList values =
                rows(QStringLiteral("SELECT fieldId || '=' || COALESCE(boolValue, textValue) FROM mediaFieldValue "
                                    "WHERE mediaItemId = '%1' ORDER BY fieldId")
                         .arg(clip));
            // Field ids are swapped for names so that the expected texts need not know them. A
            // clip then reads "a|same|new//approved=1,notes=x", where nothing between the slashes
            // means no tags.
            out << row + QLatin1Char('/') + tagsOf(clip).join(QLatin1Char(',')) + QLatin1Char('/')
                       + values.join(QLatin1Char(','))
                           .replace(QString::number(approved) + QLatin1Char('='), QStringLiteral("approved="))
                           .replace(QString::number(notes) + QLatin1Char('='), QStringLiteral("notes="));
        }
        out << QStringLiteral("reloads=%1").arg(browser->count(QStringLiteral("reload")));
        return out.join(QStringLiteral(" | "));
    }

    FakeBrowser *browser = nullptr;
    qint64 mood = 0, approved = 0, notes = 0, calm = 0;
    QString a, b;
};

TEST_F(PropertyDraftTest, ApplyWritesInOrderAndRepublishesOnlyForValuesAndTexts)
{
    // withEntryOfA makes a draft for clip a alone that also knows its stored entry, as on a clip's
    // own page. Without it the draft covers both clips and has no entry.
    struct Case
    {
        const char *what;
        std::function<void(PropertyDraft &)> fill;
        bool withEntryOfA;
        const char *expected;
    };
    // The reload counts are part of what is expected. Adding a tag costs one reload, and removing
    // and adding costs two. New scalar values or texts bring a final one: with a name alone that
    // makes two, with description and name three.
    const Case cases[] = {
        {"an empty draft does nothing", [](PropertyDraft &) {}, false,
         "a|same|new//approved=1,notes=x | b||new//approved=1,notes=x | reloads=0"},
        {"only an added tag: attached, no final reload of its own",
         [this](PropertyDraft &d) { d.setAddedTagIDs({calm}); }, false,
         "a|same|draft/Mood:calm/approved=1,notes=x | b||draft/Mood:calm/approved=1,notes=x | reloads=1"},
        {"a tag both removed and added ends attached",
         [this](PropertyDraft &d) {
             // Additions are written after removals. The other order would leave the clips without
             // the tag.
             d.setAddedTagIDs({calm});
             d.setRemovedTagIDs({calm});
         },
         false, "a|same|draft/Mood:calm/approved=1,notes=x | b||draft/Mood:calm/approved=1,notes=x | reloads=2"},
        {"text of spaces and line breaks clears; a yes/no clear counts as written",
         [this](PropertyDraft &d) {
             // Text that is blank after trimming is treated as a clear, so both value rows
             // disappear and the part after the last slash is empty.
             d.setScalars({{notes, ScalarEdit::set(PropertyValue::text(QStringLiteral("  \n ")))},
                           {approved, ScalarEdit::clear()}});
         },
         false, "a|same|draft// | b||draft// | reloads=1"},
        {"a value of the wrong kind, a deleted tag and a deleted property are skipped",
         [this](PropertyDraft &d) {
             // The integer does not fit the boolean field and no field has id 9999. Both edits are
             // dropped without an error, and the valid tag beside them is still attached.
             d.setScalars({{approved, ScalarEdit::set(PropertyValue::integer(3))},
                           {9999, ScalarEdit::clear()}});
             d.setAddedTagIDs({8888, calm});
         },
         false, "a|same|draft/Mood:calm/approved=1,notes=x | b||draft/Mood:calm/approved=1,notes=x | reloads=1"},
        {"a name some clips already have is written to the others only",
         [](PropertyDraft &d) { d.setName(QStringLiteral("b")); }, false,
         "b|same|draft//approved=1,notes=x | b||new//approved=1,notes=x | reloads=2"},
        {"a description equal to the page clip's writes nothing, yet republishes",
         [](PropertyDraft &d) { d.setDescription(QStringLiteral("same")); }, true,
         "a|same|new//approved=1,notes=x | b||new//approved=1,notes=x | reloads=1"},
        {"description, then the name compared with the fresh clip",
         [](PropertyDraft &d) {
             // The description is written first, so the name has to be compared with the clip as
             // it is after that write. Both end up stored.
             d.setDescription(QStringLiteral("new words"));
             d.setName(QStringLiteral("Renamed"));
         },
         true, "Renamed|new words|draft//approved=1,notes=x | b||new//approved=1,notes=x | reloads=3"},
    };
    for (const Case &c : cases) {
        // A fresh library for each case keeps edits from one out of the next. The window from
        // SetUp is reused.
        store->open(makeLibrary());
        prepare();
        const QSet<QString> ids = c.withEntryOfA ? QSet<QString>{a} : QSet<QString>{a, b};
        // The entry must be read after prepare(), because it has to describe clip a of the library
        // just filled.
        PropertyDraft draft(ids, c.withEntryOfA ? std::optional<LibraryEntry>(entryOf(a)) : std::nullopt);
        c.fill(draft);
        draft.apply(*store);
        EXPECT_EQ(outcome().toStdString(), std::string(c.expected)) << c.what;
        EXPECT_FALSE(store->presentedError()) << c.what;
    }
}

// Unlike the test above, the writes may finish after the call returns. The main rule is that a
// clip already holding the value is skipped and keeps its status.
TEST_F(PropertyDraftTest, ApplyInBackgroundWritesEachKindAndMovesToDraftOnlyTheClipsItChanges)
{
    // Both clips start new, with Approved = Yes and Notes = "x"; a is named
    // "a" and described "same", b is named "b" with no description.
    struct Case
    {
        const char *what;
        std::function<void(PropertyDraft &)> fill;
        const char *expected;
    };
    // The cases come in pairs of an equal and a different value. Approved = yes leaves both clips
    // new; Approved = no moves both to draft and stores 0.
    const Case cases[] = {
        {"the value every clip holds changes none",
         [this](PropertyDraft &d) { d.setScalars({{approved, ScalarEdit::set(PropertyValue::boolean(true))}}); },
         "a|same|new//approved=1,notes=x | b||new//approved=1,notes=x"},
        {"another value changes them all",
         [this](PropertyDraft &d) { d.setScalars({{approved, ScalarEdit::set(PropertyValue::boolean(false))}}); },
         "a|same|draft//approved=0,notes=x | b||draft//approved=0,notes=x"},
        {"the text every clip holds changes none",
         [this](PropertyDraft &d) { d.setScalars({{notes, ScalarEdit::set(PropertyValue::text(QStringLiteral("x")))}}); },
         "a|same|new//approved=1,notes=x | b||new//approved=1,notes=x"},
        {"other text",
         [this](PropertyDraft &d) { d.setScalars({{notes, ScalarEdit::set(PropertyValue::text(QStringLiteral("y")))}}); },
         "a|same|draft//approved=1,notes=y | b||draft//approved=1,notes=y"},
        {"a clear of a value they hold",
         [this](PropertyDraft &d) { d.setScalars({{approved, ScalarEdit::clear()}}); },
         "a|same|draft//notes=x | b||draft//notes=x"},
        {"a name one clip has in its stored form changes the other",
         [](PropertyDraft &d) { d.setName(QStringLiteral(" b ")); },
         "b|same|draft//approved=1,notes=x | b||new//approved=1,notes=x"},
        {"a description one clip has changes the other",
         [](PropertyDraft &d) { d.setDescription(QStringLiteral("same")); },
         "a|same|new//approved=1,notes=x | b|same|draft//approved=1,notes=x"},
    };
    for (const Case &c : cases) {
        store->open(makeLibrary());
        prepare();
        PropertyDraft draft({a, b}, std::nullopt);
        c.fill(draft);
        bool landed = false;
        draft.applyInBackground(*store, [&landed] { landed = true; });
        // Waits for the callback and also for the store to have no value write left, so the rows
        // are read after everything has landed.
        ASSERT_TRUE(waitUntil([&] { return landed && !store->isWritingValues(); })) << c.what;
        // Cuts the text before " | reloads", since the number of reloads is not fixed by this
        // test.
        EXPECT_EQ(outcome().section(QStringLiteral(" | reloads"), 0, 0).toStdString(), std::string(c.expected))
            << c.what;
        EXPECT_FALSE(store->presentedError()) << c.what;
    }
}

TEST_F(PropertyDraftTest, FieldsPublishTheirChangesAndHasChangesFollowsThem)
{
    PropertyDraft draft({QStringLiteral("x")}, std::nullopt);
    QSignalSpy names(&draft, &PropertyDraft::nameChanged);
    QSignalSpy scalars(&draft, &PropertyDraft::scalarsChanged);
    EXPECT_FALSE(draft.hasChanges());
    // An empty string and no name are different states: the first is an edit to write, the second
    // means the name is left alone. Setting the same name twice signals once.
    draft.setName(QStringLiteral(""));
    draft.setName(QStringLiteral(""));
    EXPECT_EQ(names.count(), 1);
    EXPECT_TRUE(draft.hasChanges()); // an empty name is still a name to write
    draft.setName(std::nullopt);
    EXPECT_FALSE(draft.hasChanges());
    draft.setScalars({{1, ScalarEdit::clear()}});
    // An equal map is no change, so the count stays at 1. This depends on the equality of edits
    // checked below.
    draft.setScalars({{1, ScalarEdit::clear()}});
    EXPECT_EQ(scalars.count(), 1);
    EXPECT_TRUE(draft.hasChanges());

    // Equality of edits: same case and payload.
    EXPECT_EQ(ScalarEdit::clear(), ScalarEdit::clear());
    EXPECT_EQ(ScalarEdit::set(PropertyValue::integer(2)), ScalarEdit::set(PropertyValue::integer(2)));
    // The kind is part of the value: integer 0 and boolean false differ, and setting false is not
    // the same as clearing.
    EXPECT_NE(ScalarEdit::set(PropertyValue::integer(0)), ScalarEdit::set(PropertyValue::boolean(false)));
    EXPECT_NE(ScalarEdit::set(PropertyValue::boolean(false)), ScalarEdit::clear());
}

TEST_F(PropertyDraftTest, ASessionOwnsItsDraftAndLetsItsTrimControllerGo)
{
    auto *draft = new PropertyDraft({QStringLiteral("x")}, std::nullopt);
    // A QPointer turns null when its object is destroyed, so it can be checked after the session
    // is gone without touching a dangling pointer.
    QPointer<PropertyDraft> watch(draft);
    {
        EditSession session(draft, nullptr);
        EXPECT_EQ(session.draft(), draft);
        EXPECT_EQ(session.trim(), nullptr);
        QSignalSpy trimChanges(&session, &EditSession::trimChanged);
        auto *trim = new TrimController();
        session.setTrim(trim);
        EXPECT_EQ(session.trim(), trim);
        // The controller is deleted from outside while the session still refers to it. The session
        // must then return null instead of a dangling pointer.
        delete trim;
        EXPECT_EQ(session.trim(), nullptr);
        // One signal for setting the controller and one for its deletion.
        EXPECT_EQ(trimChanges.count(), 2);
    }
    // The session has left its scope, and the draft it was given went with it.
    EXPECT_TRUE(watch.isNull());
}

} // namespace
