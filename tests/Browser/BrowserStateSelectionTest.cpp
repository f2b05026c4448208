// The selection: clicks with modifiers, arrow keys, select all, carrying it
// across reloads, and copying the selected clips' files.
#include "Browser/ClipDrag.h"
#include "Harness/BrowserStateFixture.h"
#include "Support/WorkPool.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace frondel;
using namespace frondel::test;

namespace {

class BrowserStateSelectionTest : public BrowserStateFixture
{
protected:
    // The All shelf, oldest import first: A B C D E F, and then as many
    // more clips as asked (addClips()).
    BrowserState &browserOnAllClips(int more = 0)
    {
        openFixtureLibrary();
        if (more > 0)
            addClips(more, QStringLiteral("x"));
        BrowserState &browser = addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
        browser.setSortOrder(sortBy(ClipSortKey::Kind::Imported, true));
        waitForReload(browser);
        return browser;
    }

    // "selected=A B anchor=A lead=B" ("-" for none), once the last reload
    // published.
    static QString describe(const BrowserState &browser)
    {
        waitForReload(browser);
        return QStringLiteral("selected=%1 anchor=%2 lead=%3")
            .arg(sorted(browser.selectedItemIDs()), browser.selectionAnchorID().value_or(QStringLiteral("-")),
                 browser.leadSelectionID().value_or(QStringLiteral("-")));
    }

    // `count` more clips on the All shelf, with ids `prefix`1 … `prefix`count.
    void addClips(int count, const QString &prefix)
    {
        execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height, "
                               "durationSeconds, importedAt, description, name, status) "
                               "SELECT '%2' || i, 'f' || i || '.mov', '2024/02/%2' || i || '.mov', 'h%2' || i, 1, 1, "
                               "1, 1.0, '2025-01-01T00:00:00Z', '', '', 'new' FROM n")
                    .arg(count)
                    .arg(prefix));
    }

    // One step of a script: "click X", "shift X", "cmd X", "shiftcmd X",
    // "move N", "extend N", "select X,Y", "all", "clear".
    static void perform(BrowserState &browser, const QString &step)
    {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString argument = step.section(QLatin1Char(' '), 1);
        using M = BrowserState::ClickModifier;
        if (verb == QLatin1String("click"))
            browser.click(argument, {});
        else if (verb == QLatin1String("shift"))
            browser.click(argument, M::Shift);
        else if (verb == QLatin1String("cmd"))
            browser.click(argument, M::Command);
        else if (verb == QLatin1String("shiftcmd"))
            browser.click(argument, BrowserState::ClickModifiers(M::Shift) | M::Command);
        else if (verb == QLatin1String("move"))
            browser.moveSelection(argument.toInt(), false);
        else if (verb == QLatin1String("extend"))
            browser.moveSelection(argument.toInt(), true);
        else if (verb == QLatin1String("select"))
            browser.select(argument.isEmpty() ? QStringList() : argument.split(QLatin1Char(',')));
        else if (verb == QLatin1String("all"))
            browser.selectAll();
        else if (verb == QLatin1String("clear"))
            browser.clearSelection();
        else
            ADD_FAILURE() << "unknown step " << step.toStdString();
    }
};

} // namespace

TEST_F(BrowserStateSelectionTest, ClicksKeysAndSelectAllFollowTheSelectionRules)
{
    BrowserState &browser = browserOnAllClips();
    ASSERT_EQ(listed(browser), QStringLiteral("A B C D E F"));

    struct Case
    {
        QStringList steps;
        QString expected;
    };
    const Case cases[] = {
        // Ranges run from the anchor, which stays put.
        {{"click A", "shift D"}, "selected=A B C D anchor=A lead=D"},
        {{"click A", "shift D", "shift B"}, "selected=A B anchor=A lead=B"},
        {{"click D", "shift B"}, "selected=B C D anchor=D lead=B"},
        // Toggling the lead off leaves no lead; the clip stays the anchor.
        {{"click B", "cmd B"}, "selected= anchor=B lead=-"},
        {{"click B", "cmd B", "shift D"}, "selected=B C D anchor=B lead=D"},
        {{"click A", "cmd C", "cmd E"}, "selected=A C E anchor=E lead=E"},
        {{"click A", "cmd C", "cmd E", "cmd C"}, "selected=A E anchor=C lead=E"},
        // Shift without an anchor toggles; with one, shift wins over command.
        {{"shift C"}, "selected=C anchor=C lead=C"},
        {{"shiftcmd D"}, "selected=D anchor=D lead=D"},
        {{"click B", "shiftcmd D"}, "selected=B C D anchor=B lead=D"},
        {{"click Z"}, "selected= anchor=- lead=-"},
        // Arrows stop at both ends and start at an end without a lead.
        {{"click F", "move 1"}, "selected=F anchor=F lead=F"},
        {{"click C", "move -5"}, "selected=A anchor=A lead=A"},
        {{"move -1"}, "selected=F anchor=F lead=F"},
        {{"move 1"}, "selected=A anchor=A lead=A"},
        {{"click B", "clear", "move -3"}, "selected=F anchor=F lead=F"},
        {{"click B", "extend 2"}, "selected=B C D anchor=B lead=D"},
        {{"click B", "extend 2", "extend -3"}, "selected=A B anchor=B lead=A"},
        {{"click B", "extend 2", "move 1"}, "selected=E anchor=E lead=E"},
        // An anchor that is not listed makes an extending move a plain one.
        {{"select Q,C", "extend 1"}, "selected=D anchor=D lead=D"},
        {{"select C,Q,A"}, "selected=A C Q anchor=C lead=A"},
        {{"click B", "select "}, "selected= anchor=- lead=-"},
        // Every listed clip named, in any order: the first anchors, the last
        // leads. As many ids but one unlisted, or one twice, are just those.
        {{"select F,B,D,A,C,E"}, "selected=A B C D E F anchor=F lead=E"},
        {{"select A,B,C,D,E,Q"}, "selected=A B C D E Q anchor=A lead=Q"},
        {{"select A,B,C,D,E,E"}, "selected=A B C D E anchor=A lead=E"},
        {{"all", "select A,B,C,D,E,E"}, "selected=A B C D E anchor=A lead=E"},
        {{"all"}, "selected=A B C D E F anchor=A lead=F"},
        {{"click C", "all"}, "selected=A B C D E F anchor=C lead=F"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps.join(QStringLiteral(", ")).toStdString());
        browser.clearSelection();
        for (const QString &step : c.steps)
            perform(browser, step);
        EXPECT_EQ(describe(browser), c.expected);
    }
}

TEST_F(BrowserStateSelectionTest, KnowsWhenTheSelectionIsEveryListedClip)
{
    BrowserState &browser = browserOnAllClips();
    struct Case
    {
        QStringList steps;
        bool everyListedClip;
    };
    const Case cases[] = {
        {{"all"}, true},
        {{"select F,B,D,A,C,E"}, true},
        {{"click B", "all"}, true},
        {{"all", "click C"}, false},
        // A shift range from one end of the list to the other, by click or
        // by keys, is every listed clip; one clip short of it is not.
        {{"click A", "shift F"}, true},
        {{"click F", "shift A"}, true},
        {{"click A", "extend 10"}, true},
        {{"click B", "shift F"}, false},
        {{"click A", "extend 4"}, false},
        {{"select A,B,C,D,E,Q"}, false},
        {{"select A,B,C,D,E,E"}, false},
        {{"clear"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps.join(QStringLiteral(", ")).toStdString());
        browser.clearSelection();
        for (const QString &step : c.steps)
            perform(browser, step);
        EXPECT_EQ(browser.selectsEveryListedClip(), c.everyListedClip);
        if (browser.selectsEveryListedClip())
            EXPECT_EQ(sorted(browser.selectedItemIDs()), listed(browser));
    }

    // A clip gone from the list: what is carried over is never taken for
    // the new list whole.
    browser.selectAll();
    execute(QStringLiteral("DELETE FROM mediaItem WHERE id = 'C'"));
    browser.reload();
    waitForReload(browser);
    EXPECT_FALSE(browser.selectsEveryListedClip());
    EXPECT_EQ(sorted(browser.selectedItemIDs()), QStringLiteral("A B D E F"));
}

TEST_F(BrowserStateSelectionTest, EveryClipSelectedStaysKnownWholeAcrossAReloadOnlyWhileItIsTheWholeList)
{
    BrowserState &browser = browserOnAllClips();
    // Each step starts from every clip selected; the library carries over
    // from one step to the next.
    const struct
    {
        const char *name;
        QString change;
        bool everyListedClip;
        QString selected;
    } cases[] = {
        {"every clip's status changed", QStringLiteral("UPDATE mediaItem SET status = 'ready'"), true,
         QStringLiteral("A B C D E F")},
        {"nothing changed", QString(), true, QStringLiteral("A B C D E F")},
        {"a clip added", QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, "
                                        "width, height, durationSeconds, importedAt, description, name, status) "
                                        "VALUES ('G', 'g.mov', '2024/02/g.mov', 'hg', 1, 1, 1, 1.0, "
                                        "'2025-01-01T00:00:00Z', '', '', 'new')"),
         false, QStringLiteral("A B C D E F")},
        {"a clip gone", QStringLiteral("DELETE FROM mediaItem WHERE id = 'B'"), false,
         QStringLiteral("A C D E F G")},
    };
    for (const auto &c : cases) {
        browser.selectAll();
        const QString before = listed(browser);
        if (!c.change.isEmpty())
            execute(c.change);
        store->reload(); // as after a write elsewhere (the command-line tool)
        waitForReload(browser);
        if (QString(c.name) == QLatin1String("a clip added"))
            ASSERT_EQ(listed(browser), before + QStringLiteral(" G"));
        EXPECT_EQ(browser.selectsEveryListedClip(), c.everyListedClip) << c.name;
        EXPECT_EQ(sorted(browser.selectedItemIDs()), c.selected) << c.name;
        // What the menus and a drag act on: the selected listed clips.
        QStringList ids;
        for (const LibraryEntry &entry : browser.entries(browser.selectedItemIDs()))
            ids.append(entry.id());
        EXPECT_EQ(ids.join(QLatin1Char(' ')), c.selected) << c.name;
        const std::unique_ptr<QMimeData> drag = ClipDrag::mimeData(browser, QStringLiteral("F"));
        ASSERT_TRUE(drag) << c.name;
        EXPECT_EQ(ClipDrag::readIDs(*drag).value_or(QStringList()).join(QLatin1Char(' ')), c.selected) << c.name;
        browser.click(QStringLiteral("A"), {});
        EXPECT_FALSE(browser.selectsEveryListedClip()) << c.name << ": a click selects one clip";
    }
}

TEST_F(BrowserStateSelectionTest, MovesAskForAScrollAndClicksDoNot)
{
    BrowserState &browser = browserOnAllClips();
    browser.click(QStringLiteral("E"), {});
    EXPECT_FALSE(browser.scrollTarget().has_value());

    browser.moveSelection(1, false);
    ASSERT_TRUE(browser.scrollTarget().has_value());
    EXPECT_EQ(browser.scrollTarget()->id, QStringLiteral("F"));
    const int token = browser.scrollTarget()->token;
    // At the end: the same clip, asked for again.
    browser.moveSelection(1, false);
    EXPECT_EQ(*browser.scrollTarget(), (BrowserState::ScrollTarget{QStringLiteral("F"), token + 1}));

    browser.click(QStringLiteral("A"), {});
    browser.selectAll();
    EXPECT_EQ(browser.scrollTarget()->token, token + 1);
}

TEST_F(BrowserStateSelectionTest, AReloadKeepsTheListedPartOfTheSelection)
{
    BrowserState &browser = browserOnAllClips();
    browser.click(QStringLiteral("A"), {});
    browser.click(QStringLiteral("C"), BrowserState::ClickModifier::Shift);
    browser.click(QStringLiteral("E"), BrowserState::ClickModifier::Command);
    ASSERT_EQ(describe(browser), QStringLiteral("selected=A B C E anchor=E lead=E"));

    execute(QStringLiteral("DELETE FROM mediaItem WHERE id = 'B'"));
    store->reload();
    EXPECT_EQ(describe(browser), QStringLiteral("selected=A C E anchor=E lead=E"));

    execute(QStringLiteral("DELETE FROM mediaItem WHERE id = 'E'"));
    store->reload();
    EXPECT_EQ(describe(browser), QStringLiteral("selected=A C anchor=- lead=-"));

    // Switching rows keeps what the new row lists.
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(describe(browser), QStringLiteral("selected=A anchor=- lead=-"));
}

TEST_F(BrowserStateSelectionTest, ReadersAnswerFromTheListedClipsOnly)
{
    BrowserState &browser = browserOnAllClips();
    browser.select({QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("Q")});
    QStringList ids;
    for (const LibraryEntry &entry : browser.entries(browser.selectedItemIDs()))
        ids.append(entry.id());
    EXPECT_EQ(ids, (QStringList{QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_FALSE(browser.selectedItem().has_value());

    browser.click(QStringLiteral("C"), {});
    ASSERT_TRUE(browser.selectedItem().has_value());
    EXPECT_EQ(browser.selectedItem()->clip.name, QStringLiteral("Beach volleyball"));
    browser.select({QStringLiteral("Q")});
    EXPECT_FALSE(browser.selectedItem().has_value());
    EXPECT_EQ(browser.index(QStringLiteral("D")), 3);
    EXPECT_FALSE(browser.index(QStringLiteral("Q")).has_value());
}

TEST_F(BrowserStateSelectionTest, CopyPutsTheOriginalsOnTheClipboardInListOrder)
{
    BrowserState &browser = browserOnAllClips();
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *before = new QMimeData;
    before->setText(QStringLiteral("kept"));
    clipboard->setMimeData(before);

    // Nothing selected: the clipboard keeps what it holds.
    browser.copySelectionToPasteboard();
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));

    browser.select({QStringLiteral("D"), QStringLiteral("A"), QStringLiteral("C")});
    browser.copySelectionToPasteboard();
    const QString originals = libraryPath + QStringLiteral("/originals/2024/01/");
    EXPECT_EQ(clipboard->mimeData()->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(originals + QStringLiteral("A.mov")),
                           QUrl::fromLocalFile(originals + QStringLiteral("C.mov")),
                           QUrl::fromLocalFile(originals + QStringLiteral("D.mov"))}));
}

TEST_F(BrowserStateSelectionTest, AStoredPathThatLeavesTheLibraryIsNeverCopied)
{
    BrowserState &browser = browserOnAllClips();
    execute(QStringLiteral("UPDATE mediaItem SET relativePath = '../../secret.txt' WHERE id = 'A'"));
    execute(QStringLiteral("UPDATE mediaItem SET relativePath = '/etc/passwd' WHERE id = 'B'"));
    execute(QStringLiteral("UPDATE mediaItem SET relativePath = '2024/../2024/01/C.mov' WHERE id = 'C'"));
    store->reload();
    waitForReload(browser);

    const QList<QUrl> urls =
        browser.urls({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(libraryPath + QStringLiteral("/originals/2024/01/C.mov"))});

    // Only escaping clips selected: nothing to copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    browser.select({QStringLiteral("A"), QStringLiteral("B")});
    browser.copySelectionToPasteboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// A long list's ids are hashed on the pool for select all: whether that set
// has landed or not, select all takes exactly the clips listed now, also
// after the list shrank or grew.
TEST_F(BrowserStateSelectionTest, SelectAllOnALongListTakesExactlyTheListedClips)
{
    BrowserState &browser = browserOnAllClips();
    const auto listed = [&browser]() {
        QSet<QString> ids;
        for (const LibraryEntry &entry : browser.items())
            ids.insert(entry.id());
        return ids;
    };
    const qsizetype many = BrowserState::kListedIDsOffThread + 100;
    struct Step
    {
        const char *name;
        std::function<void()> change;
        bool waitForThePool; // the pool's set landed before the key
    };
    const QList<Step> steps{
        {"a long list, at once", [&]() { addClips(int(many), QStringLiteral("x")); }, false},
        {"the same list, the pool's set landed", []() {}, true},
        {"the list shrank", [&]() { execute(QStringLiteral("DELETE FROM mediaItem WHERE id LIKE 'x1%'")); }, true},
        {"the list grew", [&]() { addClips(50, QStringLiteral("y")); }, true},
        {"a search keeps a few",
         [&]() {
             browser.setFilters(textFilter(QStringLiteral("beach"), FilterNode::TextTarget::prose(),
                                           FilterNode::TextMode::Includes));
         },
         true},
        {"the search cleared", [&]() { browser.setFilters({}); }, true},
        {"a short list", [&]() { execute(QStringLiteral("DELETE FROM mediaItem WHERE id LIKE 'x%'")); }, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        browser.selectAll(); // the last list's set in hand
        step.change();
        browser.clearSelection();
        browser.reload();
        waitForReload(browser);
        if (step.waitForThePool)
            workPool().waitForDone();
        QCoreApplication::processEvents();
        browser.selectAll();
        EXPECT_EQ(browser.selectedItemIDs().size(), browser.items().size());
        EXPECT_TRUE(browser.selectedItemIDs() == listed());
        EXPECT_EQ(browser.leadSelectionID(), browser.items().last().id());
        EXPECT_EQ(browser.selectionAnchorID(), browser.items().first().id());
    }
}

// A shift range is hashed from the list's rows a few at a time ahead of the
// one taken: on a list longer than that, it takes exactly the rows between
// the anchor and the clicked clip, whichever way it runs, however short, and
// up to either end of the list.
TEST_F(BrowserStateSelectionTest, ShiftRangesOnALongListTakeExactlyTheRowsBetween)
{
    BrowserState &browser = browserOnAllClips(40);
    const EntryList &items = browser.items();
    ASSERT_EQ(items.size(), 46);
    const int last = int(items.size()) - 1;
    struct Case
    {
        const char *name;
        int anchor;
        int clicked;
    };
    const Case cases[] = {
        {"the anchor alone", 9, 9},
        {"two rows", 3, 4},
        {"a few rows, upwards", 12, 8},
        {"down to the last row", 20, last},
        {"up to the first row", 30, 0},
        {"the last rows", last, last - 5},
        {"the last two rows", last - 1, last},
        {"all but the first", 1, last},
        {"all but the last", last - 1, 0},
        {"a long run inside", 2, last - 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        browser.clearSelection();
        browser.click(items[c.anchor].id(), {});
        browser.click(items[c.clicked].id(), BrowserState::ClickModifier::Shift);
        QSet<QString> between;
        for (int row = std::min(c.anchor, c.clicked); row <= std::max(c.anchor, c.clicked); ++row)
            between.insert(items[row].id());
        EXPECT_EQ(browser.selectedItemIDs().size(), between.size());
        EXPECT_TRUE(browser.selectedItemIDs() == between);
        EXPECT_EQ(browser.selectionAnchorID(), items[c.anchor].id());
        EXPECT_EQ(browser.leadSelectionID(), items[c.clicked].id());
    }
}
