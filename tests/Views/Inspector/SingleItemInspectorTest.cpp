// The single-clip inspector: its decisions as tables, and over the fixture
// library what each control and menu entry calls, what shows in browser
// and page windows, and the two confirmations (titles, buttons, Cancel and
// Escape writing nothing).
#include "Views/Inspector/InspectorFixture.h"
#include "Harness/ClipCountsWait.h"
#include "Store/EditSession.h"
#include "Views/Common/AIDraftButton.h"
#include "Store/AIDraftConfirmation.h"
#include "Views/Common/StatusMenu.h"
#include "Views/Common/StatusDropdown.h"
#include "Views/Common/ToolButton.h"
#include "Views/Inspector/AIBox.h"
#include "Views/Inspector/AddHighlightButton.h"
#include "Views/Inspector/ClipHighlightsList.h"
#include "Views/Inspector/DraftNameField.h"
#include "Views/Inspector/DraftTextBox.h"
#include "Views/Inspector/FirstRunNote.h"
#include "Views/Inspector/ReadOnlyTextBlock.h"
#include "Views/Inspector/SingleItemInspector.h"
#include "Views/Inspector/StorePropertyPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace frondel {
namespace {

// Builds a clip in memory only, a draft without AI state or error unless told otherwise. All of
// them share the id X, which does no harm because the tests below only pass them to static
// functions.
MediaItem clipWith(const char *name, const char *description, std::optional<QString> aiState = std::nullopt,
                   std::optional<QString> aiError = std::nullopt, const char *status = "draft")
{
    MediaItem clip;
    clip.id = QStringLiteral("X");
    clip.filename = QStringLiteral("x.mov");
    clip.name = QString::fromUtf8(name);
    clip.description = QString::fromUtf8(description);
    clip.aiState = std::move(aiState);
    clip.aiError = std::move(aiError);
    clip.status = QString::fromLatin1(status);
    return clip;
}

TEST(SingleItemInspectorDecisions, UntouchedAndBusy)
{
    struct Case
    {
        MediaItem clip;
        int highlights;
        bool busy;
        bool untouched;
        const char *why;
    };
    // Untouched is more than not busy: the failed clip is neither busy nor untouched, because its
    // error counts as a trace of work. An AI state that is not known counts as no state, so the
    // bogus row gives the same answers as the fresh import.
    const Case cases[] = {
        {clipWith("", ""), 0, false, true, "fresh import"},
        {clipWith("A name", ""), 0, false, false, "named"},
        {clipWith("", "words"), 0, false, false, "described"},
        {clipWith("", ""), 1, false, false, "a highlight"},
        {clipWith("", "", QStringLiteral("queued")), 0, true, false, "queued"},
        {clipWith("", "", QStringLiteral("processing")), 0, true, false, "processing"},
        {clipWith("", "", QStringLiteral("bogus")), 0, false, true, "unknown AI state is no job"},
        {clipWith("", "", std::nullopt, QStringLiteral("boom")), 0, false, false, "failed"},
    };
    for (const Case &c : cases) {
        LibraryEntry entry{c.clip, {}};
        // The highlights added here are blank, since only their presence matters to the decision.
        for (int i = 0; i < c.highlights; ++i)
            entry.highlights.append(Highlight{});
        EXPECT_EQ(SingleItemInspector::isBusy(c.clip), c.busy) << c.why;
        EXPECT_EQ(SingleItemInspector::untouched(entry), c.untouched) << c.why;
    }
}

TEST(SingleItemInspectorDecisions, ReadyNudgeAndButtons)
{
    SidebarCounts noReady;
    SidebarCounts someReady;
    someReady.byStatus.insert(ClipStatus::Ready, 2);
    // A status can be missing from the counts or be there with 0. Both have to mean that no clip
    // is ready, so testing for the key alone would give the wrong answer for this one.
    SidebarCounts zeroReady;
    zeroReady.byStatus.insert(ClipStatus::Ready, 0);
    struct Case
    {
        bool session;
        MediaItem clip;
        SidebarCounts counts;
        bool nudge;
        const char *why;
    };
    // The first row meets every condition for the nudge. Each row that expects false changes one
    // thing about it: the ready count, the description, the clip's own status or the edit session.
    const Case cases[] = {
        {false, clipWith("", "described"), noReady, true, "described draft, no ready clip"},
        {false, clipWith("", "described"), zeroReady, true, "a zero count is none"},
        {false, clipWith("", "described"), someReady, false, "the library has a ready clip"},
        {false, clipWith("", ""), noReady, false, "no description"},
        {false, clipWith("", "described", {}, {}, "ready"), noReady, false, "already ready"},
        {true, clipWith("", "described"), noReady, false, "while editing"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SingleItemInspector::readyNudge(c.session, c.clip, c.counts), c.nudge) << c.why;

    // The first argument says that the AI has the clip, the second that a library is there. The
    // button is enabled only for false and true, and a clip already with the AI gets a help text
    // that says so.
    EXPECT_EQ(SingleItemInspector::aiButton(true, true),
              (SingleItemInspector::ButtonState{false, QStringLiteral("With the AI already")}));
    EXPECT_FALSE(SingleItemInspector::aiButton(false, false).enabled); // no library
    EXPECT_TRUE(SingleItemInspector::aiButton(false, true).enabled);
    // Only the start of the help text is compared, so the rest can be reworded without breaking
    // the test.
    EXPECT_TRUE(SingleItemInspector::aiButton(false, true).help.startsWith(QStringLiteral("Tag with AI — names")));
    EXPECT_EQ(SingleItemInspector::editButton(true),
              (SingleItemInspector::ButtonState{false, QStringLiteral("With the AI — wait for it, or cancel")}));
    EXPECT_EQ(SingleItemInspector::editButton(false),
              (SingleItemInspector::ButtonState{true, QStringLiteral("Edit the clip in its window (Ctrl+E)")}));
    EXPECT_EQ(SingleItemInspector::readyNudgeText(),
              QStringLiteral("Looks right? Mark it Ready (Ctrl+R) and it moves to your Library."));
}

class SingleItemInspectorTest : public test::InspectorFixture
{
protected:
    // The view is built first and the clip selected afterwards, so the clip arrives as a change of
    // selection. settle() lets the widgets catch up. The tests keep the returned reference while
    // they select other clips, and expect the same inspector to follow.
    SingleItemInspector &showClip(const QString &id)
    {
        InspectorView &view = makeInspector(*browser);
        browser->select({id});
        settle();
        return *view.single();
    }

    // The visible parts of the clip panel, as one line.
    static QString parts(const SingleItemInspector &s)
    {
        QStringList out;
        // isVisibleTo() tells whether the widget would show if the inspector itself were shown, so
        // the answer does not depend on a window being on screen. A part that does not exist is a
        // null pointer and is left out like a hidden one. The names come out in the order of the
        // calls below, which the expected strings must follow.
        const auto add = [&](const char *name, const QWidget *w) {
            if (w && w->isVisibleTo(&s))
                out << QString::fromLatin1(name);
        };
        add("poster", s.poster());
        add("edit", s.editToolButton());
        add("aiBox", s.aiBox());
        add("taggingNote", s.firstTaggingNote());
        add("offer", s.tagOffer());
        add("readyNote", s.readyNote());
        add("close", static_cast<const QWidget *>(s.closeButton()));
        return out.join(QLatin1Char(' '));
    }
};

TEST_F(SingleItemInspectorTest, ShowsTheClipAndItsConditionalParts)
{
    // D: "City at night", new, no description, a tag: nothing to nudge.
    SingleItemInspector &single = showClip(QStringLiteral("D"));
    EXPECT_EQ(single.nameLabel()->text(), QStringLiteral("City at night"));
    EXPECT_EQ(single.statusDropdown()->currentLook().text, QStringLiteral("New"));
    EXPECT_EQ(single.statusDropdown()->toolTip(),
              QStringLiteral("Where the clip stands — pick another (Ctrl+R marks it Ready)"));
    EXPECT_EQ(parts(single), QStringLiteral("poster edit close"));

    // F has no name: the file name stands in.
    browser->select({QStringLiteral("F")});
    settle();
    EXPECT_EQ(single.nameLabel()->text(), QStringLiteral("forest.mov"));

    // A fresh clip with nothing on it offers tagging; once queued the offer
    // goes, the AI box and (no clip described yet) the first-tagging note come.
    execute(QStringLiteral("UPDATE mediaItem SET name = '', description = '', status = 'new' WHERE id = 'B'"));
    // This clears the description of every clip and not just B's, because the first-tagging note
    // appears only while no clip in the library is described.
    execute(QStringLiteral("UPDATE mediaItem SET description = ''"));
    // The changes were made with SQL, so the store has to read them again. The clip counts are
    // reloaded and waited for separately, since the note depends on the whole library and not on
    // the selected clip.
    store->reload();
    store->reloadClipCounts();
    ASSERT_TRUE(reloaded([](const BrowserState &b) { return b.items().size() == 6; }));
    ASSERT_TRUE(test::waitForClipCounts(*store));
    browser->select({QStringLiteral("B")});
    settle();
    // The selected entry can lag behind the reload. Waiting for B's empty name makes sure that the
    // parts are checked against the new row.
    ASSERT_TRUE(reloaded([](const BrowserState &b) { return b.selectedItem() && b.selectedItem()->clip.name.isEmpty(); }));
    settle();
    EXPECT_EQ(parts(single), QStringLiteral("poster edit offer close"));
    EXPECT_EQ(single.tagOffer()->toolTip(), AIDraftButton::draftHelp());

    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id = 'B'"));
    store->reload();
    ASSERT_TRUE(reloaded([](const BrowserState &b) { return b.selectedItem() && b.selectedItem()->clip.aiState; }));
    settle();
    EXPECT_EQ(parts(single), QStringLiteral("poster edit aiBox taggingNote close"));
    // A queued clip counts as busy, so both tagging and editing are locked while the AI has it.
    EXPECT_FALSE(single.aiToolButton()->isEnabled());
    EXPECT_EQ(single.aiToolButton()->toolTip(), QStringLiteral("With the AI already"));
    EXPECT_FALSE(single.editToolButton()->isEnabled());
    EXPECT_EQ(single.firstTaggingNote()->text(), QStringLiteral("Fills: name, description, Places, Drone, Rating, "
                                                                "Notes, highlights."));
}

TEST_F(SingleItemInspectorTest, AnAIFailureShowsItsWholeText)
{
    // The end of a failure is what says what to do: it must not be cut.
    const QString failure =
        QStringLiteral("Upload: No Quillet address is set: put the service's https address in QUILLET_API. The clip "
                       "was not sent anywhere, and nothing on it changed; set the address, then press Retry on this clip. Thank you.");
    // The text must be long enough to wrap over many lines, or the checks of its height would
    // prove nothing.
    ASSERT_GE(failure.size(), 200);
    SingleItemInspector &single = showClip(QStringLiteral("D"));
    // The text is bound as a parameter because it contains an apostrophe, which would end a quoted
    // SQL string.
    store->library()->database()->write(
        [&](Connection &c) { c.execute(QStringLiteral("UPDATE mediaItem SET aiError = ? WHERE id = 'D'"), failure); });
    store->reload();
    ASSERT_TRUE(reloaded([](const BrowserState &b) { return b.selectedItem() && b.selectedItem()->clip.aiError; }));
    settle();
    // The box grows once its label has measured its lines.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    ASSERT_TRUE(single.aiBox()->isVisibleTo(&single));
    QLabel *text = single.aiBox()->subtitle();
    EXPECT_EQ(text->text(), failure);
    // This measures the height the wrapped text needs at the label's real inner width. The 10000
    // is only room to grow into and does not limit the result.
    const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, text->contentsRect().width(), 10000),
                                                          Qt::TextWordWrap, failure);
    // More than three lines shows that the text really wraps, so that the next check cannot pass
    // on a text of one line.
    EXPECT_GT(needed.height(), 3 * text->fontMetrics().lineSpacing()) << "the inspector is narrow: many lines";
    EXPECT_GE(text->contentsRect().height(), needed.height()) << "every line shows";
    // geometry() is relative to the label's parent, so this comparison relies on the label sitting
    // directly in the AI box.
    EXPECT_LE(text->geometry().bottom(), single.aiBox()->contentsRect().bottom()) << "inside the box";
}

TEST_F(SingleItemInspectorTest, NudgesTowardReadyOnlyWhileNoClipIsReady)
{
    // Setting every clip to draft leaves no ready one. The store's clips and the browser's counts
    // are refreshed by separate calls, and the nudge needs both: the clip for its status and
    // description, the counts for the library.
    execute(QStringLiteral("UPDATE mediaItem SET status = 'draft'"));
    store->reload();
    browser->reloadCounts();
    SingleItemInspector &single = showClip(QStringLiteral("C")); // described draft
    ASSERT_TRUE(test::waitUntil([&] { return browser->sidebarCounts().byStatus.value(ClipStatus::Ready, 0) == 0; }));
    settle();
    EXPECT_TRUE(single.readyNote()->isVisibleTo(&single));
    EXPECT_EQ(single.readyNote()->text(), SingleItemInspector::readyNudgeText());

    // A is marked ready while C stays selected, still a described draft. The note can therefore go
    // only because of the library's count, not because of a change to the clip on show.
    store->setStatus(ClipStatus::Ready, {QStringLiteral("A")});
    ASSERT_TRUE(test::waitUntil([&] { return browser->sidebarCounts().byStatus.value(ClipStatus::Ready, 0) == 1; }));
    settle();
    EXPECT_FALSE(single.readyNote()->isVisibleTo(&single));
}

TEST_F(SingleItemInspectorTest, APageWindowHasNoOpenEditOrCloseAndEditsThroughTheDraft)
{
    auto page = std::make_unique<BrowserState>(*store, PageRequest{QStringLiteral("A"), false});
    // The page's entry arrives after construction, so the inspector is built only once there is a
    // clip to show.
    ASSERT_TRUE(test::waitUntil([&] { return page->pageEntry().has_value(); }));
    InspectorView &view = makeInspector(*page);
    SingleItemInspector &single = *view.single();
    EXPECT_TRUE(single.isOpen());
    // In a browser window the same kind of clip gives "poster edit close"; a page window drops the
    // last two. The double click below must not open another page either, so the list of requested
    // pages stays empty.
    EXPECT_EQ(parts(single), QStringLiteral("poster"));
    QTest::mouseDClick(single.poster(), Qt::LeftButton);
    EXPECT_TRUE(windows.pages.empty());
    EXPECT_FALSE(single.propertyPanel()->draft());
    EXPECT_TRUE(single.descriptionBlock()->isVisibleTo(&single));

    // Editing: the name, description and properties become drafted fields.
    page->beginEditing(nullptr);
    // Nothing is settled between the start of the session and these checks, so the inspector has
    // to switch to its edit fields at once.
    ASSERT_TRUE(page->editSession());
    ASSERT_TRUE(single.nameField());
    ASSERT_TRUE(single.descriptionBox());
    EXPECT_EQ(single.nameField()->text(), QStringLiteral("Sunset beach walk"));
    EXPECT_FALSE(single.nameLabel()->isVisibleTo(&single));
    EXPECT_FALSE(single.descriptionBlock()->isVisibleTo(&single));
    // The panel must hold the very draft of the session. With a draft of its own, property edits
    // would be kept apart from the name and description.
    EXPECT_EQ(single.propertyPanel()->draft(), page->editSession()->draft());
    EXPECT_TRUE(single.highlightsList()->addButton()->isVisibleTo(&single));

    // Ending the session must take the edit fields away and make the panel drop its draft pointer
    // at once, again without settling.
    page->clearEditSession();
    EXPECT_FALSE(single.nameField());
    EXPECT_TRUE(single.nameLabel()->isVisibleTo(&single));
    EXPECT_FALSE(single.propertyPanel()->draft());
}

TEST_F(SingleItemInspectorTest, EachActionCallsItsService)
{
    SingleItemInspector &single = showClip(QStringLiteral("A"));
    QStringList titles;
    // Separators are written as a dash, so a single comparison covers the wording, the order and
    // the grouping of the entries.
    for (QAction *action : single.actionsMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles.join(QLatin1Char('|')),
              QStringLiteral("Reset…|-|Export to Folder…|-|Show in File Manager|-|Move to Trash…"));
    // Triggers the entries whose text matches exactly, ellipsis included. An unknown title
    // triggers nothing, and the expectation after the call then fails.
    const auto trigger = [&](const QString &title) {
        for (QAction *action : single.actionsMenu()->actions()) {
            if (action->text() == title)
                action->trigger();
        }
    };

    // Open and edit go to the window seam.
    single.openButton()->click();
    QTest::mouseDClick(single.poster(), Qt::LeftButton);
    single.editToolButton()->click();
    // The Open button and the double click make the same request, and only the edit button sets
    // the edit flag. The size is asserted first because the checks below index into the list.
    ASSERT_EQ(windows.pages.size(), 3u);
    EXPECT_EQ(windows.pages[0], (PageRequest{QStringLiteral("A"), false}));
    EXPECT_EQ(windows.pages[1], (PageRequest{QStringLiteral("A"), false}));
    EXPECT_EQ(windows.pages[2].edit, true);

    // Export is handed on; trash only asks the window.
    QList<QSet<QString>> exported;
    QObject::connect(inspector.get(), &InspectorView::exportRequested, [&](const QSet<QString> &ids) { exported << ids; });
    trigger(QStringLiteral("Export to Folder…"));
    EXPECT_EQ(exported, (QList<QSet<QString>>{{QStringLiteral("A")}}));
    trigger(QStringLiteral("Move to Trash…"));
    // Choosing the entry only records which clips are to be deleted and leaves the question to the
    // window, so all six rows are still there.
    ASSERT_TRUE(browser->pendingDeletion());
    EXPECT_EQ(browser->pendingDeletion()->ids, (QSet<QString>{QStringLiteral("A")}));
    EXPECT_EQ(column("SELECT count(*) FROM mediaItem"), QStringLiteral("6"));

    // The original is missing: the nearest existing folder inside the
    // library is shown instead of nothing.
    const auto canonical = [](const QString &path) { return QFileInfo(path).canonicalFilePath(); };
    // Only originals/2024 exists at this point, without the 01 folder or the file in it, so the
    // search has to climb to 2024. Paths are compared in canonical form because a temporary folder
    // may be reached through a symbolic link.
    ASSERT_TRUE(QDir(libraryPath).mkpath(QStringLiteral("originals/2024")));
    trigger(QStringLiteral("Show in File Manager"));
    ASSERT_EQ(desktop.revealed.size(), 1);
    EXPECT_EQ(canonical(desktop.revealed[0]), canonical(QDir(libraryPath).filePath(QStringLiteral("originals/2024"))));
    // Once the original exists, the file itself must be revealed instead of a folder.
    QDir(libraryPath).mkpath(QStringLiteral("originals/2024/01"));
    QFile file(QDir(libraryPath).filePath(QStringLiteral("originals/2024/01/A.mov")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    trigger(QStringLiteral("Show in File Manager"));
    // value(1) gives an empty string if there was no second reveal, so the test fails on the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(canonical(desktop.revealed.value(1)), canonical(file.fileName()));

    // Clicking a status entry sets it at once.
    single.statusDropdown()->menu()->clear();
    // The menu is filled directly, so no popup has to open in the test. The batch is built from
    // A's current row.
    StatusMenuItems::fill(*single.statusDropdown()->menu(), *store, ClipBatch(QList<MediaItem>{entry("A")->clip}));
    single.statusDropdown()->menu()->actions().value(2)->trigger(); // Archived
    // The column is read right after the trigger with no wait between, so the status has to be in
    // the database by the time the trigger returns.
    EXPECT_EQ(column("SELECT status FROM mediaItem WHERE id = 'A'"), QStringLiteral("archive"));
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(SingleItemInspectorTest, ConfirmationsAskAndCancelWritesNothing)
{
    SingleItemInspector &single = showClip(QStringLiteral("A"));
    // Takes the compared columns of all clips as text, for a comparison at the end. In SQL,
    // joining with a null gives null, so the AI state is replaced by a dash where it is not set.
    const QString before = column("SELECT id || name || description || status || COALESCE(aiState, '-') FROM mediaItem ORDER BY id");

    // Reset of one clip: its title, inserts and buttons; Cancel and Escape
    // (both answer the Cancel button) write nothing.
    single.setPendingStatus(QSet<QString>{QStringLiteral("A")});
    single.setPendingStatus(QSet<QString>{QStringLiteral("A")});
    // The request is made twice, once for Cancel and once for Escape. The second alert appears
    // only if the first answer cleared the pending request.
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.summaries().value(0),
              QStringLiteral("Reset this clip? | Every tag, value, the description, the name and the highlights are "
                             "removed, and any AI request is taken back. Set to New puts the clip back to just "
                             "imported; Keep Status leaves its status as it is. | Reset and Set to New, Reset, Keep "
                             "Status, Cancel"));
    EXPECT_EQ(alerts.shown[0].buttons[0].role, Alerts::Role::Destructive);
    EXPECT_EQ(alerts.shown[0].buttons[1].role, Alerts::Role::Destructive);
    EXPECT_EQ(alerts.shown[0].buttons[2].role, Alerts::Role::Cancel);
    EXPECT_FALSE(single.pendingStatus());

    // Tagging one clip that holds something asks, with the warning.
    single.requestAI();
    ASSERT_EQ(alerts.shown.size(), 3u);
    EXPECT_EQ(alerts.summaries().value(2),
              QStringLiteral("Tag this clip with AI? | Tagging with AI will replace the highlights and all the "
                             "properties except the ones marked as manual. | Tag with AI, Cancel"));
    EXPECT_EQ(alerts.shown[2].buttons[1].role, Alerts::Role::Cancel);
    EXPECT_FALSE(single.pendingAI());

    // Twelve clips: the plural title.
    const QSet<QString> twelve{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
    // The title counts the ids it is given and not clips found in the library, which holds only
    // six of these twelve.
    EXPECT_EQ(AIDraftConfirmation::alert(*store, twelve).title, QStringLiteral("Tag 12 clips with AI?"));
    // Two resets and one tagging request have been turned down by now, and the rows must read
    // exactly as they did at the start.
    EXPECT_EQ(column("SELECT id || name || description || status || COALESCE(aiState, '-') FROM mediaItem ORDER BY id"),
              before);

    // A reset confirmed with "Reset, Keep Status" strips the clip.
    alerts.answers = {1};
    // The answer 1 picks the second button, the reset that keeps the status. Name and description
    // come out empty while the status is still ready, which gives "//ready".
    single.setPendingStatus(QSet<QString>{QStringLiteral("A")});
    EXPECT_EQ(column("SELECT name || '/' || description || '/' || status FROM mediaItem WHERE id = 'A'"),
              QStringLiteral("//ready"));
}

TEST_F(SingleItemInspectorTest, AClipHoldingOnlyAHighlightAsksBeforeTagging)
{
    // Tags, values and the name are removed so that the highlight inserted below is what makes the
    // clip worth asking about.
    execute(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId = 'E'"));
    execute(QStringLiteral("DELETE FROM mediaFieldValue WHERE mediaItemId = 'E'"));
    execute(QStringLiteral("UPDATE mediaItem SET name = '' WHERE id = 'E'"));
    execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, createdAt) "
                           "VALUES ('H1', 'E', '', 1, 2, '2024-01-01 00:00:00.000')"));
    store->reload();
    // The browser's own entry must carry the highlight before the clip is selected, or the
    // inspector would be shown an older state of it.
    ASSERT_TRUE(reloaded([](const BrowserState &b) {
        for (const LibraryEntry &e : b.items())
            if (e.id() == "E")
                return e.highlights.size() == 1;
        return false;
    }));
    SingleItemInspector &single = showClip(QStringLiteral("E"));
    single.requestAI();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Tag this clip with AI?"));
    EXPECT_FALSE(alerts.shown[0].message.isEmpty());
    // The alert is answered with Cancel when the test sets no answer, so the clip must not have
    // been queued.
    EXPECT_EQ(column("SELECT COALESCE(aiState, '-') FROM mediaItem WHERE id = 'E'"), QStringLiteral("-"));

    // With nothing on it at all the clip is queued at once, unasked.
    execute(QStringLiteral("DELETE FROM highlight"));
    // There is no reload after the delete, so the decision has to follow the rows as they are now
    // and not the entry loaded earlier. The count of alerts stays at 1, which shows that nothing
    // was asked this time.
    single.requestAI();
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(column("SELECT COALESCE(aiState, '-') FROM mediaItem WHERE id = 'E'"), QStringLiteral("queued"));
}

} // namespace
} // namespace frondel
