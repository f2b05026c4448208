// The multi-selection inspector over the fixture library: counts, the AI
// menu and boxes, what the batch and the whole selection each take, and
// the safe answers when the store cannot tell which clips hold something.
#include "Views/Inspector/InspectorFixture.h"
#include "Views/Common/StatusDropdown.h"
#include "Views/Common/ToolButton.h"
#include "Views/Inspector/MultiSelectionInspector.h"
#include "Views/Inspector/PropertyPanel.h"
#include "Views/Inspector/NoPropertiesLink.h"
#include "Views/Inspector/SelectionMosaic.h"
#include "Views/Inspector/SharedDescription.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "Store/PropertyTargets.h"
#include "Harness/BusyWriter.h"
#include "Support/WorkPool.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QThreadPool>

namespace frondel {
namespace {

// Calls the static decision functions with hand-built clips, so no store, browser state or window
// is involved.
TEST(MultiSelectionDecisions, AIMenuAndEditButton)
{
    // One clip of the three is queued, which is why the titles below count 2 for all: P and O
    // remain.
    MediaItem queued;
    queued.id = QStringLiteral("Q");
    queued.aiState = QStringLiteral("queued");
    MediaItem plain;
    plain.id = QStringLiteral("P");
    MediaItem other;
    other.id = QStringLiteral("O");
    const ClipBatch batch(QList<MediaItem>{queued, plain, other});

    struct Case
    {
        // The ids known to hold nothing, or nullopt when that could not be read. The two are kept
        // apart so that a failed read can be tested on its own.
        std::optional<QSet<QString>> empty;
        bool library;
        const char *expected;
    };
    // A failed read gives the same result as an empty set: 0 and disabled. A missing library turns
    // off the menu as a whole, while the two entries in it keep their own state.
    const Case cases[] = {
        {QSet<QString>{"P"}, true, "Tag All with AI (2)+ Tag Empty with AI (1)+ menu+"},
        {QSet<QString>{}, true, "Tag All with AI (2)+ Tag Empty with AI (0)- menu+"},
        {std::nullopt, true, "Tag All with AI (2)+ Tag Empty with AI (0)- menu+"}, // the read failed
        {QSet<QString>{"P"}, false, "Tag All with AI (2)+ Tag Empty with AI (1)+ menu-"},
    };
    for (const Case &c : cases) {
        const auto menu = MultiSelectionInspector::aiMenu(batch, c.empty, c.library);
        const auto mark = [](bool on) { return on ? QStringLiteral("+") : QStringLiteral("-"); };
        // Titles and enabled flags are folded into one string, + for enabled and - for disabled,
        // so a mismatch shows the whole menu at once.
        EXPECT_EQ(menu.allTitle + mark(menu.allEnabled) + QLatin1Char(' ') + menu.emptyTitle + mark(menu.emptyEnabled)
                      + QStringLiteral(" menu") + mark(menu.menuEnabled),
                  QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(MultiSelectionInspector::aiMenu(batch, QSet<QString>{"P"}, true).help,
              QStringLiteral("Tag with AI — all 2 not with it yet, or only the 1 with nothing on them"));
    // A single queued clip in the batch blocks editing of the whole selection.
    EXPECT_EQ(MultiSelectionInspector::editButton(batch, 3),
              (MultiSelectionInspector::EditState{false, QStringLiteral("With the AI — wait for it, or cancel")}));
    // The count in the text is the one passed in, 5, and not the 2 clips of the batch: a selection
    // can be larger than what the batch covers.
    EXPECT_EQ(MultiSelectionInspector::editButton(ClipBatch(QList<MediaItem>{plain, other}), 5),
              (MultiSelectionInspector::EditState{true, QStringLiteral("Edit the properties of all 5 at once (Ctrl+E)")}));
}

// A digest of many clips made off the GUI thread asks now and then whether
// it is still wanted; once another selection has overtaken it, it stops
// and never reads which clips hold something.
TEST(MultiSelectionDecisions, ADigestNoLongerWantedStopsBeforeReadingHoldings)
{
    // The number in each id is the clip's position in the list, which the order check at the end
    // relies on.
    QList<LibraryEntry> entries;
    for (int i = 0; i < 10000; ++i) {
        LibraryEntry entry;
        entry.clip.id = QStringLiteral("c%1").arg(i);
        entries.append(entry);
    }
    // Both lists hold the same entries, but only the second has its rows indexed, so the digest is
    // tried on either kind.
    const EntryList plain(entries);
    EntryList indexed(entries);
    indexed.indexRows();
    // The even set takes half of the list, 5,000 ids. The small one takes 9000, 8000 and so on
    // down to 1000, nine ids, inserted in falling order although the digest must return them in
    // list order.
    QSet<QString> even;
    QSet<QString> few;
    for (int i = 0; i < 10000; i += 2)
        even.insert(entries[i].id());
    for (int i = 9000; i > 0; i -= 1000)
        few.insert(entries[i].id());

    // The list and the set are held by reference, so the locals above must outlive the cases.
    struct Case
    {
        const char *label;
        const EntryList &items;
        const QSet<QString> &selected;
        int wantedAsks; // how many asks answer yes; -1: every one
        qsizetype entries;
        int holdingReads;
    };
    // The numbers fix where the digest asks. Refused at once, it gathers nothing; with one yes it
    // stops at 2,048 entries. With three it has all 5,000 but still reads no holdings, so there is
    // a further ask between the end of the gathering and the read.
    const Case cases[] = {
        {"wanted throughout", plain, even, -1, 5000, 1},
        {"a few of an indexed list, wanted", indexed, few, -1, 9, 1},
        {"overtaken before it started", plain, even, 0, 0, 0},
        {"overtaken after its first look", plain, even, 1, 2048, 0},
        {"overtaken at its end", plain, even, 3, 5000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        int reads = 0;
        int asks = 0;
        // The reader's empty answer is of no interest here, just how often it is called. The
        // second callback says yes without counting when wantedAsks is -1; otherwise it says yes
        // that many times and then no.
        const MultiSelectionInspector::Digest d = MultiSelectionInspector::digest(
            c.items, c.selected,
            [&reads](const QSet<QString> &) {
                ++reads;
                return std::optional<QSet<QString>>(QSet<QString>());
            },
            [&asks, &c]() { return c.wantedAsks < 0 || asks++ < c.wantedAsks; });
        EXPECT_EQ(d.entries.size(), c.entries);
        EXPECT_EQ(reads, c.holdingReads);
        // Compares the numbers after the leading letter, since as text c10 would sort before c9.
        // The strict comparison also rules out an entry appearing twice.
        for (qsizetype i = 1; i < d.entries.size(); ++i)
            ASSERT_LT(d.entries[i - 1].id().mid(1).toInt(), d.entries[i].id().mid(1).toInt()) << "in list order";
    }
}

class MultiSelectionInspectorTest : public test::InspectorFixture
{
protected:
    // The inspector is built before the selection is made, so it sees the selection as a change,
    // and settling lets the delayed switch run. The returned reference belongs to that inspector
    // and is valid as long as it exists.
    MultiSelectionInspector &showSelection(const QStringList &ids)
    {
        InspectorView &view = makeInspector(*browser);
        browser->select(ids);
        settle();
        return *view.multi();
    }
};

// Several changes in a turn ask the inspector to look again several times;
// it sums the selection up once for what actually changed, and again
// after the store moved on.
TEST_F(MultiSelectionInspectorTest, SumsUpASelectionOncePerChange)
{
    // The multi view can be fetched before anything is selected, so its digest count can be
    // followed from the first selection on.
    InspectorView &view = makeInspector(*browser);
    MultiSelectionInspector &multi = *view.multi();
    struct Case
    {
        const char *label;
        // The cases depend on their order: each one starts from the selection the previous one
        // left.
        std::function<void()> act;
        int digests;
        qsizetype shown;
    };
    // Expected digests follow changes of content, not calls: two selections before one settle cost
    // 1, the same set in another order costs 0, and a different set of equal size costs 1.
    const Case cases[] = {
        {"two clips, then a third, before the inspector looks",
         [&] {
             browser->select({"A", "B"});
             browser->select({"A", "B", "C"});
         },
         1, 3},
        {"the same clips picked again", [&] { browser->select({"C", "B", "A"}); }, 0, 3},
        {"another clip of the same count", [&] { browser->select({"B", "C", "D"}); }, 1, 3},
        {"the library reloaded",
         [&] {
             // The selection stays B, C, D while the data of C changes, so comparing ids alone
             // would leave an outdated summary on show.
             execute(QStringLiteral("UPDATE mediaItem SET description = 'changed' WHERE id = 'C'"));
             store->reload();
             // Waits until the new description is in the browser's list; settling earlier could
             // count digests before the reload had arrived.
             ASSERT_TRUE(reloaded([](const BrowserState &b) {
                 for (const LibraryEntry &e : b.items())
                     if (e.id() == "C")
                         return e.clip.description == "changed";
                 return false;
             }));
         },
         1, 3},
        {"two more clips, one by one", [&] {
             browser->select({"B", "C", "D", "E"});
             // Settling between the two selections makes them separate changes, hence 2 digests
             // where the first case, without it, has 1.
             settle();
             browser->select({"B", "C", "D", "E", "F"});
         },
         2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Taken anew for each case, so the comparison below is about this step alone and not the
        // running total.
        const int before = multi.digestCount();
        c.act();
        settle();
        EXPECT_EQ(multi.digestCount() - before, c.digests);
        EXPECT_EQ(multi.batch().all, browser->selectedItemIDs());
        EXPECT_EQ(multi.entries().size(), c.shown);
    }
    // After the last case the text on show must equal a summary made afresh from the five selected
    // entries, so skipping repeated work has not left an old one behind.
    EXPECT_EQ(multi.sharedDescription()->current(), SharedDescription::summary(browser->entries(browser->selectedItemIDs())));
}

TEST_F(MultiSelectionInspectorTest, FiveClipsTwoOfThemWithTheAI)
{
    execute(QStringLiteral("UPDATE mediaItem SET aiState = 'queued' WHERE id IN ('A', 'B')"));
    store->reload();
    // The reload reaches the browser's list later, so the test waits for both queued clips to
    // appear there before it builds the inspector.
    ASSERT_TRUE(reloaded([](const BrowserState &b) {
        int queued = 0;
        for (const LibraryEntry &e : b.items())
            queued += e.clip.aiState.has_value();
        return queued == 2;
    }));
    MultiSelectionInspector &multi = showSelection({"A", "B", "C", "D", "E"});
    EXPECT_EQ(multi.countLabel()->text(), QStringLiteral("5 clips selected"));
    // isVisibleTo asks whether the box would show if the inspector did, so the answer doesn't
    // depend on the window itself being on screen.
    EXPECT_TRUE(multi.workingBox()->isVisibleTo(&multi));
    EXPECT_EQ(multi.workingLabel()->text(), QStringLiteral("2 with the AI"));
    EXPECT_FALSE(multi.failedBox()->isVisibleTo(&multi));
    EXPECT_FALSE(multi.editToolButton()->isEnabled());
    EXPECT_EQ(multi.editToolButton()->toolTip(), QStringLiteral("With the AI — wait for it, or cancel"));
    // Five clips less the two already queued leave three to tag.
    EXPECT_EQ(multi.tagAllAction()->text(), QStringLiteral("Tag All with AI (3)"));
    EXPECT_EQ(multi.statusDropdown()->currentLook().text, QStringLiteral("Mixed"));
    EXPECT_EQ(multi.statusDropdown()->toolTip(),
              QStringLiteral("Where the clips stand — a pick sets all 5 (Ctrl+R marks them Ready)"));
    EXPECT_EQ(multi.resetAction()->text(), QStringLiteral("Reset 5 Clips…"));

    // Cancel takes every request back; the box goes and editing is allowed.
    multi.cancelButton()->click();
    // First the list must show that no clip has an AI state any more; the settle after it then
    // lets the inspector take that in. Checking the box before both steps could still find the old
    // state.
    ASSERT_TRUE(reloaded([](const BrowserState &b) {
        for (const LibraryEntry &e : b.items())
            if (e.clip.aiState)
                return false;
        return true;
    }));
    settle();
    EXPECT_FALSE(multi.workingBox()->isVisibleTo(&multi));
    EXPECT_TRUE(multi.editToolButton()->isEnabled());
    // The click is expected to set the browser state's bulk edit flag, which is where the edit of
    // several clips is started from.
    multi.editToolButton()->click();
    EXPECT_TRUE(browser->showBulkEdit());
}

TEST_F(MultiSelectionInspectorTest, TagEmptyQueuesOnlyEmptyClipsAndTagAllAsks)
{
    // B, D, F stripped bare; F keeps one highlight.
    execute(QStringLiteral("DELETE FROM mediaFieldOption WHERE mediaItemId IN ('B', 'D', 'F')"));
    // Tags, values, name and description all have to go, because any of them left on a clip would
    // make it count as holding something.
    execute(QStringLiteral("DELETE FROM mediaFieldValue WHERE mediaItemId IN ('B', 'D', 'F')"));
    execute(QStringLiteral("UPDATE mediaItem SET name = '', description = '' WHERE id IN ('B', 'D', 'F')"));
    execute(QStringLiteral("INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, createdAt) "
                           "VALUES ('H1', 'F', '', 1, 2, '2024-01-01 00:00:00.000')"));
    store->reload();
    // The highlight was written last and the reload came after all the statements, so seeing it in
    // the list means the stripped clips are there too.
    ASSERT_TRUE(reloaded([](const BrowserState &b) {
        for (const LibraryEntry &e : b.items())
            if (e.id() == "F")
                return e.highlights.size() == 1;
        return false;
    }));
    MultiSelectionInspector &multi = showSelection({"B", "D", "F"});
    // B and D are empty; F is left out because of its highlight, though it still counts among the
    // 3 of the other action.
    EXPECT_EQ(multi.tagEmptyAction()->text(), QStringLiteral("Tag Empty with AI (2)"));
    EXPECT_EQ(multi.tagAllAction()->text(), QStringLiteral("Tag All with AI (3)"));

    multi.tagAllAction()->trigger(); // F holds a highlight: asks first
    // No answer was prepared for this question, and the count below shows that asking alone queues
    // nothing.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Tag 3 clips with AI?"));
    EXPECT_EQ(column("SELECT count(*) FROM mediaItem WHERE aiState IS NOT NULL"), QStringLiteral("0"));

    multi.tagEmptyAction()->trigger(); // no question: nothing to replace
    // Still the one alert from before. B and D are queued at once and F is not, so its highlight
    // is not at risk.
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(column("SELECT id FROM mediaItem WHERE aiState = 'queued' ORDER BY id"), QStringLiteral("B D"));
}

TEST_F(MultiSelectionInspectorTest, AFailedReadNeverQueuesUnasked)
{
    MultiSelectionInspector &multi = showSelection({"B", "D"});
    // The highlight table is gone: the store cannot tell what the clips hold.
    execute(QStringLiteral("ALTER TABLE highlight RENAME TO highlight_gone"));
    // The selection is unchanged, so the inspector has to be told to read again, now with the
    // table missing.
    multi.refresh();
    EXPECT_EQ(multi.tagEmptyAction()->text(), QStringLiteral("Tag Empty with AI (0)"));
    EXPECT_FALSE(multi.tagEmptyAction()->isEnabled());
    // Called directly because the action is disabled and triggering it would do nothing. The
    // method itself must also hold back when it can't tell which clips are empty.
    multi.tagEmpty();
    multi.tagAll(); // a failed read answers "holds something": it asks
    // One alert for the two calls: the one for empty clips finds none it may take and stays
    // silent, the one for all asks.
    EXPECT_EQ(alerts.shown.size(), 1u);
    // The table gets its name back so that what runs after this point finds the schema as it was.
    execute(QStringLiteral("ALTER TABLE highlight_gone RENAME TO highlight"));
    EXPECT_EQ(column("SELECT count(*) FROM mediaItem WHERE aiState IS NOT NULL"), QStringLiteral("0"));
}

TEST_F(MultiSelectionInspectorTest, RetryAsksWhenFailedClipsHoldTheUsersWork)
{
    execute(QStringLiteral("UPDATE mediaItem SET aiError = 'The service said no' WHERE id IN ('A', 'C')"));
    store->reload();
    ASSERT_TRUE(reloaded([](const BrowserState &b) {
        int failed = 0;
        for (const LibraryEntry &e : b.items())
            failed += e.clip.aiError.has_value();
        return failed == 2;
    }));
    // B has not failed, so it tells the two counts apart: the failed box and the retry speak of 2
    // clips, the menu action of 3.
    MultiSelectionInspector &multi = showSelection({"A", "B", "C"});
    EXPECT_TRUE(multi.failedBox()->isVisibleTo(&multi));
    EXPECT_EQ(multi.failedLabel()->text(), QStringLiteral("2 failed"));
    // A failed clip that is not queued still counts as draftable.
    EXPECT_EQ(multi.tagAllAction()->text(), QStringLiteral("Tag All with AI (3)"));
    multi.retryButton()->click(); // A and C hold names and tags
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Tag 2 clips with AI?"));
    // The first question was left unanswered, so nothing may have been queued yet.
    EXPECT_EQ(column("SELECT count(*) FROM mediaItem WHERE aiState IS NOT NULL"), QStringLiteral("0"));
    // Answers are given by button position, and 0 is the one that goes ahead. The second click
    // asks again and this time queues A and C but not B.
    alerts.answers = {0};
    multi.retryButton()->click();
    EXPECT_EQ(column("SELECT id FROM mediaItem WHERE aiState = 'queued' ORDER BY id"), QStringLiteral("A C"));
}

TEST_F(MultiSelectionInspectorTest, TheBatchCoversListedClipsWhileCountExportAndTrashTakeEverySelectedID)
{
    // C and E selected; E leaves the list (Beach shows A and C).
    MultiSelectionInspector &multi = showSelection({"C", "E"});
    // Narrowing the list to one tag removes E from it while the clip stays in the library.
    browser->setSidebarSelection(SidebarSelection::tag(beach));
    ASSERT_TRUE(reloaded([](const BrowserState &b) { return b.items().size() == 2; }));
    // Selects both ids again now that the list has shrunk, so the selection holds an id that has
    // no entry in the list.
    browser->select({QStringLiteral("C"), QStringLiteral("E")});
    settle();
    multi.refresh();
    // Two sources of truth meet here: this label counts selected ids, while the batch, the reset
    // title, the badge and the files summary count the one listed clip, C.
    EXPECT_EQ(multi.countLabel()->text(), QStringLiteral("2 clips selected"));
    EXPECT_EQ(multi.batch().all, (QSet<QString>{"C"}));
    EXPECT_EQ(multi.resetAction()->text(), QStringLiteral("Reset 1 Clips…"));
    EXPECT_EQ(multi.selectionStack()->badgeText(), QStringLiteral("1"));
    EXPECT_EQ(multi.filesSummary()->grid()->facts().value(0).value, QStringLiteral("1"));

    QList<QSet<QString>> exported;
    QObject::connect(inspector.get(), &InspectorView::exportRequested, [&](const QSet<QString> &ids) { exported << ids; });
    // The actions are found by their text, so renaming either one in the menu makes the checks
    // below fail.
    for (QAction *action : multi.actionsMenu()->actions()) {
        if (action->text() == QStringLiteral("Export to Folder…") || action->text() == QStringLiteral("Move to Trash…"))
            action->trigger();
    }
    // One signal carrying both ids, E included although it isn't listed.
    EXPECT_EQ(exported, (QList<QSet<QString>>{{QStringLiteral("C"), QStringLiteral("E")}}));
    // Moving to the trash just records a pending deletion in the browser state; all 6 clips are
    // still in the table afterwards.
    ASSERT_TRUE(browser->pendingDeletion());
    EXPECT_EQ(browser->pendingDeletion()->ids, (QSet<QString>{QStringLiteral("C"), QStringLiteral("E")}));
    EXPECT_EQ(column("SELECT count(*) FROM mediaItem"), QStringLiteral("6"));

    // The reset asks about the listed clip only.
    multi.resetAction()->trigger();
    // The first alert of the test, so neither the export nor the trash action asked anything
    // through it.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Reset this clip?"));
}

// The fixture library grown past the selections the inspector reads on the
// GUI thread: A copied 1,100 times with its tags and values, B, C, E and F
// 20 times each, and 20 bare copies of D (no name, description, tag or
// value): 1,206 clips.
class MultiSelectionOfManyClipsTest : public test::InspectorFixture
{
protected:
    // 6 clips of the fixture, 1,100 copies of A, 4 times 20 copies of B, C, E and F, and 20 bare
    // copies of D: 6 + 1100 + 80 + 20 = 1206.
    static constexpr int kClips = 1206;

    // The base class must come first, since the copies are made from the clips it provides. One
    // reload at the end covers all the inserts.
    void SetUp() override
    {
        InspectorFixture::SetUp();
        copyClips(QStringLiteral("A"), 1100);
        for (const char *id : {"B", "C", "E", "F"})
            copyClips(QString::fromLatin1(id), 20);
        // Only mediaItem rows are added, with empty name and description, so these copies have no
        // tags or values. D itself keeps what it holds and is not one of the empty clips.
        execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)\n"
            "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height, durationSeconds,\n"
            "  capturedAt, importedAt, description, name, status)\n"
            "SELECT id || '-' || i, filename, relativePath || i, fileHash || i, fileSize, width, height,\n"
            "  durationSeconds, capturedAt, importedAt, '', '', status FROM mediaItem, n WHERE id = 'D'"));
        store->reload();
        ASSERT_TRUE(reloaded([](const BrowserState &b) { return b.items().size() == kClips; }));
    }

    // Each copy gets the id of its source with a number added, A-1 to A-1100 for A. The clip rows
    // go in before the tags and values that refer to them. Highlights, AI state and AI errors are
    // not copied.
    void copyClips(const QString &id, int copies)
    {
        // The number of copies is filled in here, before the text is joined to a statement, so the
        // %1 in each statement below is left for the clip id.
        const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n")
                                    .arg(copies);
        execute(numbers
                + QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height,\n"
                                 "  durationSeconds, capturedAt, importedAt, description, name, status)\n"
                                 "SELECT id || '-' || i, filename, relativePath || i, fileHash || i, fileSize, width,\n"
                                 "  height, durationSeconds, capturedAt, importedAt, description, name, status\n"
                                 "FROM mediaItem, n WHERE id = '%1'")
                      .arg(id));
        // Forms the ids by the same rule as the clip rows, which is what attaches each copied tag
        // to its copy.
        execute(numbers
                + QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId)\n"
                                 "SELECT mediaItemId || '-' || i, optionId FROM mediaFieldOption, n WHERE mediaItemId = '%1'")
                      .arg(id));
        execute(numbers
                + QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue, textValue, intValue)\n"
                                 "SELECT mediaItemId || '-' || i, fieldId, boolValue, textValue, intValue\n"
                                 "FROM mediaFieldValue, n WHERE mediaItemId = '%1'")
                      .arg(id));
    }

    // The listed ids, in list order, that `keep` keeps.
    QStringList listedIDs(const std::function<bool(const QString &)> &keep) const
    {
        // Goes through the browser's items rather than the database, so the positions can be used
        // for clicks and shift-click ranges.
        QStringList ids;
        for (const LibraryEntry &e : browser->items()) {
            if (keep(e.id()))
                ids.append(e.id());
        }
        return ids;
    }

    // Waits for every read under way to land and be delivered (or dropped).
    static void drainReads()
    {
        // Finishing the workers is not enough, because results are delivered through the event
        // loop. The second round is for a read that such a delivery may itself have started.
        workPool().waitForDone();
        QCoreApplication::processEvents();
        workPool().waitForDone();
        QCoreApplication::processEvents();
    }

    // What the multi inspector shows, in one line.
    static QString shown(MultiSelectionInspector &multi)
    {
        // The number of clips is taken from the files summary, the batch and the property panel
        // separately, so a part left behind on an older selection shows up in the line.
        const PropertyTarget &properties = multi.propertyPanel()->baseTarget();
        // Looks a fact up by its label; a label that isn't there gives an empty string, which then
        // fails the comparison.
        const auto fact = [&multi](const QString &label) {
            for (const Fact &f : multi.filesSummary()->grid()->facts()) {
                if (f.label == label)
                    return f.value;
            }
            return QString();
        };
        return QStringList{QStringLiteral("%1 clips, %2 (%3)")
                               .arg(fact(QStringLiteral("Clips")))
                               .arg(multi.batch().all.size())
                               .arg(multi.sharedDescription()->current().text),
                           multi.tagAllAction()->text(), multi.tagEmptyAction()->text(),
                           QString::number(properties.count),
                           QStringLiteral("tags on all %1, on some %2")
                               .arg(properties.assignedTagIDs.size())
                               .arg(properties.partialTagIDs.size()),
                           QStringLiteral("values shared %1, mixed %2")
                               .arg(properties.scalars.size())
                               .arg(properties.mixedScalarFields.size())}
            .join(QStringLiteral(" | "));
    }
};

TEST_F(MultiSelectionOfManyClipsTest, ShowsTheSummaryOfEachSelectionOnceRead)
{
    InspectorView &view = makeInspector(*browser);
    MultiSelectionInspector &multi = *view.multi();
    const QStringList all = listedIDs([](const QString &) { return true; });
    // A and its 1,100 copies, 1,101 ids. The dash in the prefix keeps the match to ids made by
    // copying A.
    const QStringList aCopies = listedIDs([](const QString &id) { return id == "A" || id.startsWith("A-"); });

    struct Case
    {
        // Run in order, because the clicks build on each other: a plain click on index 5 sets the
        // start, and the two shift-clicks extend from there.
        const char *label;
        std::function<void()> select;
        const char *inspector; // what the frame shows
        bool read;             // summed up off the GUI thread
        const char *summary;   // once read, for a multi selection
    };
    // In the first summary 63 clips have no description: three groups of 21, a clip with its 20
    // copies, one of them being D's. Just the 20 bare copies of D count as empty. The shift-click
    // to index 7 covers 5, 6 and 7, three clips, few enough to be summed up directly. A null
    // summary means the result is compared with fresh reads instead.
    const Case cases[] = {
        {"select all", [&] { browser->selectAll(); }, "multi", true,
         "1206 clips, 1206 (Differs across the 1206 clips — 63 without one) | Tag All with AI (1206) | "
         "Tag Empty with AI (20) | 1206 | tags on all 0, on some 4 | values shared 0, mixed 3"},
        {"nothing", [&] { browser->clearSelection(); }, "none", false, ""},
        {"one clip", [&] { browser->click(all[5], {}); }, "single", false, ""},
        {"a shift-click range of 1,100", [&] { browser->click(all[1099], LibraryStore::ClickModifier::Shift); },
         "multi", true, nullptr},
        {"three clips", [&] { browser->click(all[7], LibraryStore::ClickModifier::Shift); }, "multi", false, nullptr},
        {"every copy of A: the same values", [&] { browser->select(aCopies); }, "multi", true,
         "1101 clips, 1101 (warm evening light on the sand) | Tag All with AI (1101) | Tag Empty with AI (0) | "
         "1101 | tags on all 1, on some 0 | values shared 3, mixed 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        c.select();
        settle();
        const InspectorView::Shown &frame = view.shown();
        const char *kind = std::holds_alternative<InspectorView::Multi>(frame)    ? "multi"
                           : std::holds_alternative<InspectorView::Single>(frame) ? "single"
                                                                                  : "none";
        // Compares the text, not the pointers. It is an ASSERT because the checks that follow make
        // sense only for the expected kind of content.
        ASSERT_STREQ(kind, c.inspector);
        if (!std::holds_alternative<InspectorView::Multi>(frame))
            continue;
        const int count = int(browser->selectedItemIDs().size());
        EXPECT_EQ(multi.countLabel()->text(), QStringLiteral("%1 clips selected").arg(count));
        // Settling runs the switch but doesn't wait for the read, so at this point the controls
        // must still be disabled.
        if (c.read) {
            // The window answers at once; nothing acts on a batch not read yet.
            EXPECT_FALSE(multi.statusDropdown()->isEnabled());
            EXPECT_FALSE(multi.resetAction()->isEnabled());
            // Nor is the last selection's summary shown as this one's.
            const QList<Fact> facts = multi.filesSummary()->grid()->facts();
            // Either nothing is shown yet or it is already this selection's count. Any other
            // number would be left over from the previous case.
            EXPECT_TRUE(facts.isEmpty() || facts[0].value == QString::number(count));
            const int panelCount = multi.propertyPanel()->baseTarget().count;
            EXPECT_TRUE(panelCount == 0 || panelCount == count) << panelCount;
            // A panel with no clips read yet must not claim that they have no properties; that is
            // known only after the read.
            if (panelCount == 0) {
                EXPECT_FALSE(multi.propertyPanel()->panel()->noPropertiesLink()) << "clips not read yet hold nothing";
            }
            // The status dropdown becoming enabled is taken as the sign that the read has landed.
            // Small selections skip this wait, so their checks also prove that they are complete
            // right after settling.
            ASSERT_TRUE(test::waitUntil([&] { return multi.statusDropdown()->isEnabled(); }, 30000));
        }
        EXPECT_TRUE(multi.resetAction()->isEnabled());
        EXPECT_EQ(multi.batch().all, QSet<QString>(browser->selectedItemIDs()));
        EXPECT_EQ(multi.propertyPanel()->baseTarget().count, count);
        if (c.summary) {
            EXPECT_EQ(shown(multi), QString::fromUtf8(c.summary));
        } else {
            // As the store's own reads of those clips make it.
            const QList<LibraryEntry> entries = browser->entries(browser->selectedItemIDs());
            EXPECT_EQ(multi.sharedDescription()->current(), SharedDescription::summary(entries));
            EXPECT_EQ(multi.filesSummary()->grid()->facts(), FilesSummary::facts(entries));
            const QSet<QString> ids = browser->selectedItemIDs();
            const PropertyTarget expected =
                PropertyTargets::fromClips(ids, store->tagIDs(ids), store->fieldValues(ids), store->scalarFields());
            EXPECT_TRUE(multi.propertyPanel()->baseTarget().sameState(expected));
        }
    }
}

TEST_F(MultiSelectionOfManyClipsTest, AReadOvertakenByAnotherSelectionIsDropped)
{
    InspectorView &view = makeInspector(*browser);
    MultiSelectionInspector &multi = *view.multi();
    const QStringList all = listedIDs([](const QString &) { return true; });
    const QStringList aCopies = listedIDs([](const QString &id) { return id == "A" || id.startsWith("A-"); });

    // Select all, then three clips before the whole library's read lands.
    browser->selectAll();
    settle();
    // Makes sure there really is a read to overtake; without it the rest of this part could pass
    // without testing anything.
    ASSERT_TRUE(multi.isReading());
    // A click and a shift-click two rows further select indexes 0 to 2. These three are summed up
    // directly while the large read is still out.
    browser->click(all[0], {});
    browser->click(all[2], LibraryStore::ClickModifier::Shift);
    settle();
    // Gives the overtaken read every chance to land before the checks, so an old result that was
    // not dropped would replace the three clips.
    drainReads();
    EXPECT_FALSE(multi.isReading());
    EXPECT_EQ(multi.batch().all, (QSet<QString>{all[0], all[1], all[2]}));
    EXPECT_EQ(multi.filesSummary()->grid()->facts().value(0).value, QStringLiteral("3"));
    EXPECT_EQ(multi.propertyPanel()->baseTarget().count, 3);
    EXPECT_TRUE(multi.statusDropdown()->isEnabled());

    // Select all, then every copy of A: the second read is the one shown.
    browser->selectAll();
    settle();
    // Both selections are large, so here one background read overtakes another, and the line below
    // must describe the 1,101 clips of the second and not all 1,206.
    browser->select(aCopies);
    settle();
    drainReads();
    EXPECT_FALSE(multi.isReading());
    EXPECT_EQ(shown(multi), QStringLiteral("1101 clips, 1101 (warm evening light on the sand) | Tag All with AI (1101) "
                                           "| Tag Empty with AI (0) | 1101 | tags on all 1, on some 0 | values shared "
                                           "3, mixed 0"));

    // Leaving the multi inspector while a read is out: nothing of it lands.
    browser->selectAll();
    settle();
    // A single clip brings up the other inspector, so the multi view has to end up empty even
    // though its read was under way when it was left.
    browser->click(all[4], {});
    settle();
    drainReads();
    EXPECT_FALSE(multi.isReading());
    EXPECT_TRUE(multi.batch().isEmpty());
    EXPECT_EQ(multi.propertyPanel()->baseTarget().count, 0);
}

// Close Library with a whole library selected: when the store says it has
// closed, before the window lets go of its selection, the inspector sums up
// nothing of the closed library's clips (at 100,000 clips that summing held
// the GUI thread for tenths of a second) and shows them as holding nothing.
TEST_F(MultiSelectionOfManyClipsTest, AClosedLibrarysSelectionIsNotSummedUp)
{
    InspectorView &view = makeInspector(*browser);
    MultiSelectionInspector &multi = *view.multi();
    browser->selectAll();
    settle();
    // Waits for the whole library to be summed up first, so that the zeros seen later come from
    // the close and not from a read that hadn't finished.
    ASSERT_TRUE(test::waitUntil([&] { return !multi.isReading() && multi.statusDropdown()->isEnabled(); }, 30000));
    ASSERT_EQ(multi.batch().all.size(), kClips);

    // Starts with values the checks below reject, so the test fails if the handler is not reached.
    struct Seen
    {
        qsizetype selected = -1, batch = -1;
        int panelCount = -1;
        bool reading = true;
    } seen;
    // Connected after the inspector's own: sees what it made of the close.
    QObject::connect(store.get(), &LibraryStore::libraryChanged, &multi, [&]() {
        // The signal is also of use while a library is open; only the moment when none is left is
        // recorded.
        if (store->hasLibrary())
            return;
        seen = Seen{browser->selectedItemIDs().size(), multi.batch().all.size(),
                    multi.propertyPanel()->baseTarget().count, multi.isReading()};
    });
    store->close();
    // Shows that the case is the intended one: all 1,206 ids were still selected when the
    // inspector emptied its batch, so the emptying did not come from a cleared selection.
    EXPECT_EQ(seen.selected, kClips) << "the selection is still the closed library's";
    EXPECT_EQ(seen.batch, 0);
    EXPECT_EQ(seen.panelCount, 0);
    EXPECT_FALSE(seen.reading);
    // Lets anything still under way be delivered, then checks that it has not filled the batch
    // again.
    drainReads();
    EXPECT_TRUE(multi.batch().isEmpty());
    EXPECT_FALSE(multi.isReading());
}

// A value given for a whole library while the writer is busy elsewhere: the
// panel's read of so many clips is made off the GUI thread, and what it
// shows once that read lands is the value on its way, not the stored mix.
TEST_F(MultiSelectionOfManyClipsTest, AValueOnItsWayShowsOverAWholeLibrarysRead)
{
    InspectorView &view = makeInspector(*browser);
    MultiSelectionInspector &multi = *view.multi();
    browser->selectAll();
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return multi.statusDropdown()->isEnabled(); }, 30000));
    StorePropertyPanel &panel = *multi.propertyPanel();
    // The stored values must differ at the start, or the shared value seen later would prove
    // nothing.
    ASSERT_TRUE(panel.baseTarget().mixedScalarFields.contains(drone));

    // The write takes the whole field, not its id, so it is looked up among the store's fields.
    Field droneField;
    for (const Field &f : store->fields()) {
        if (f.id == drone)
            droneField = f;
    }
    MediaFieldValue no;
    no.fieldId = drone;
    no.boolValue = false;
    {
        // Keeps the database's writer occupied until the end of this block, so the value below
        // can't be stored while the panel is being checked.
        test::BusyWriter busy(store->library()->database());
        store->writeScalarInBackground(droneField, browser->selectedItemIDs(), no);
        // The panel and the inspector report their reads separately, and both have to be finished.
        ASSERT_TRUE(test::waitUntil([&] { return !panel.isReading() && !multi.isReading(); }, 30000));
        // If the write were already done, the panel could have its value from the database, and
        // the checks below would no longer show that the waiting value is laid over the read.
        ASSERT_TRUE(store->isWritingValues()) << "the write waits for the writer";
        EXPECT_FALSE(panel.baseTarget().mixedScalarFields.contains(drone));
        ASSERT_TRUE(panel.baseTarget().scalars.contains(drone)) << "the stored mix is shown";
        EXPECT_TRUE(panel.baseTarget().scalars.value(drone) == PropertyValue::boolean(false));
    }
    // The writer is free again once the block has ended. The write then goes through and the panel
    // reads anew, and the same value must remain, now from the stored rows.
    ASSERT_TRUE(test::waitUntil([&] { return !store->isWritingValues() && !panel.isReading(); }, 30000));
    ASSERT_TRUE(panel.baseTarget().scalars.contains(drone));
    EXPECT_TRUE(panel.baseTarget().scalars.value(drone) == PropertyValue::boolean(false));
    // The delayed write must also have gone through without the store reporting an error.
    EXPECT_FALSE(store->presentedError());
}

} // namespace
} // namespace frondel
