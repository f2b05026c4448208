// Clips dropped onto the sidebar's tag and view rows, with hand-made drag
// data delivered to the list as the platform would.
#include "Browser/ClipDrag.h"
#include "Views/Sidebar/SidebarViewFixture.h"
#include "Support/PasteboardTypes.h"
#include "Views/Sidebar/SidebarModel.h"
#include "Views/Sidebar/SidebarView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTreeView>

namespace frondel {
namespace {

using test::waitUntil;

// Plays drags over the sidebar by sending hand-built Qt drag events to the list's viewport, then
// checks tags, clip status, the pending view request and the highlight. A test makes a payload
// with ids() or files(), or takes the browser's own from ClipDrag, finds a row through the sidebar
// model and hands both to dropOn(). That helper reports what was accepted, and the test reads the
// effects back from the store and browser the fixture opened. Rows are aimed at by their on-screen
// position, so the sidebar has to be shown and the target's parents expanded.
class SidebarDropTest : public test::SidebarViewFixture
{
protected:
    // The bytes go in unparsed, so tests can send broken JSON too. Drag events keep only a pointer
    // to the data, so the result must outlive them; a temporary passed to dropOn() lives until
    // that call returns.
    static std::unique_ptr<QMimeData> ids(const QByteArray &json)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(PasteboardTypes::kItemIds, json);
        return data;
    }
    // Carries URLs and no kItemIds entry. The path is only turned into a URL here, so no such file
    // has to exist.
    static std::unique_ptr<QMimeData> files()
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/new.mov"))});
        return data;
    }

    // visualRect() answers in viewport coordinates, which is why the events go to the viewport and
    // not to the list itself.
    QPoint centreOf(const QModelIndex &index) const { return sidebar->list().visualRect(index).center(); }

    // After a refused enter, moveAccepted and highlighted stay false because no move was sent, not
    // because one was refused.
    struct Outcome
    {
        bool enterAccepted = false;
        bool moveAccepted = false;
        bool highlighted = false;
        bool dropAccepted = false;
    };
    // Enter, move over and drop on `row`, as a drag from elsewhere would.
    Outcome dropOn(const QModelIndex &row, const QMimeData &data)
    {
        QWidget *viewport = sidebar->list().viewport();
        const QPoint at = centreOf(row);
        Outcome out;
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        out.enterAccepted = enter.isAccepted();
        if (out.enterAccepted) {
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            out.moveAccepted = move.isAccepted();
            // Sampled before the drop, which clears it. The model's target and the row's own role
            // must agree.
            out.highlighted = sidebar->model().dropTarget() == row
                && row.data(SidebarModel::DropTargetRole).toBool();
        }
        // Sent even when the enter was refused, so the drop handler has to turn down a bad payload
        // by itself.
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        out.dropAccepted = drop.isAccepted();
        // Checked before events are processed, so the highlight must go within the drop handler,
        // whether or not the drop was accepted.
        EXPECT_FALSE(sidebar->model().dropTarget().isValid()) << "a drop clears the highlight";
        QCoreApplication::processEvents(); // the drop's work runs one turn later
        return out;
    }

    // Looks the row up anew on each call, since a plain QModelIndex should not be kept across
    // model changes.
    QModelIndex tagRow(qint64 id) const { return sidebar->model().indexOf(SidebarSelection::tag(id)); }
    QModelIndex viewRow() const { return sidebar->model().indexOf(SidebarSelection::view(beachView)); }
};

// B goes from {mountain, Close} to {mountain, wide}: Close belongs to the same single-select
// property and gives way, while mountain belongs to another and stays. D, sent twice, ends with
// {city, wide} and counts once, so the count for wide is 2.
TEST_F(SidebarDropTest, IdsOnASingleSelectTagReplaceThePropertysOtherTagAndMakeNewClipsDrafts)
{
    execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) VALUES ('Shot', 'singleSelect', 4, '')"));
    // Selecting the field by name supplies its generated id to the new option.
    execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) SELECT id, 'Close' FROM field WHERE name = 'Shot'"));
    execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) SELECT id, 'Wide' FROM field WHERE name = 'Shot'"));
    // The rows above were written with plain SQL, so the store must reload before tags() can list
    // the new options.
    store->reloadCatalog();
    qint64 close = 0, wide = 0;
    for (const FieldOption &tag : store->tags()) {
        if (tag.name == QLatin1String("Close"))
            close = *tag.id;
        if (tag.name == QLatin1String("Wide"))
            wide = *tag.id;
    }
    execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES ('B', %1)").arg(close));

    // D is new; B carries Close; the id repeats, as a sloppy sender might.
    const Outcome out = dropOn(tagRow(wide), *ids(ClipDrag::idsJson({QStringLiteral("B"), QStringLiteral("D"),
                                                                     QStringLiteral("D")})));
    EXPECT_TRUE(out.enterAccepted && out.moveAccepted && out.highlighted && out.dropAccepted);
    const auto tags = store->tagIDs({QStringLiteral("B"), QStringLiteral("D")});
    EXPECT_EQ(tags.value(QStringLiteral("B")), (QSet<qint64>{mountain, wide}));
    EXPECT_EQ(tags.value(QStringLiteral("D")), (QSet<qint64>{city, wide}));
    EXPECT_EQ(store->entry(QStringLiteral("D"))->clip.status, QStringLiteral("draft"));
    EXPECT_EQ(store->entry(QStringLiteral("B"))->clip.status, QStringLiteral("ready"));
    // The counts are read off the GUI thread, so they have to arrive before they are compared.
    waitForCounts(*browser);
    EXPECT_EQ(browser->sidebarCounts().byTag.value(wide), 2);
    EXPECT_FALSE(browser->pendingViewDrop().has_value());
}

// The payload is built from one pressed clip that is part of the selection, and is expected to
// carry every selected clip.
TEST_F(SidebarDropTest, EveryListedClipDraggedFromTheBrowserOntoATagRowGetsTheTag)
{
    // The items must have loaded first, or selectAll() would have nothing to select.
    waitForReload(*browser);
    ASSERT_FALSE(browser->items().isEmpty());
    browser->selectAll();
    QSet<QString> listed;
    for (const LibraryEntry &entry : browser->items())
        listed.insert(entry.id());
    // The browser's own drag, pressed on the last listed clip.
    const std::unique_ptr<QMimeData> data = ClipDrag::mimeData(*browser, browser->items().last().id());
    ASSERT_TRUE(data);
    const Outcome out = dropOn(tagRow(people), *data);
    EXPECT_TRUE(out.enterAccepted && out.moveAccepted && out.highlighted && out.dropAccepted);
    const auto tags = store->tagIDs(listed);
    for (const QString &id : listed)
        EXPECT_TRUE(tags.value(id).contains(people)) << qPrintable(id);
    EXPECT_EQ(browser->selectedItemIDs(), listed) << "dragging never selects";
}

// Five payloads on two kinds of row make ten drops. In ["A", 7] the valid id must not be used on
// its own: one bad element rejects the array.
TEST_F(SidebarDropTest, AnythingButANonEmptyArrayOfStringsIsRefusedWhole)
{
    const struct
    {
        const char *name;
        std::unique_ptr<QMimeData> data;
    } cases[] = {
        {"file URLs only", files()},
        {"malformed", ids(R"(["A",)")},
        {"empty array", ids("[]")},
        {"a number", ids(R"(["A", 7])")},
        {"an object", ids(R"({"A": 1})")},
    };
    for (const auto &c : cases) {
        for (const QModelIndex &row : {tagRow(beach), viewRow()}) {
            // Clip A already carries beach, so its tags alone could not reveal an accepted drop on
            // that row; an unchanged revision can.
            const int revision = store->revision();
            const Outcome out = dropOn(row, *c.data);
            EXPECT_FALSE(out.enterAccepted || out.highlighted || out.dropAccepted) << c.name;
            EXPECT_EQ(store->revision(), revision) << c.name << ": no store call";
            EXPECT_FALSE(browser->pendingViewDrop().has_value()) << c.name << ": no sheet";
        }
    }
    EXPECT_EQ(store->tagIDs({QStringLiteral("A")}).value(QStringLiteral("A")), QSet<qint64>{beach});
}

// Enter depends on the payload, move and drop on the row beneath. The ids are valid, so the enter
// is accepted even here, leaving the drag free to reach a row that takes them.
TEST_F(SidebarDropTest, OnlyTagAndViewRowsTakeIds)
{
    const auto data = ids(R"(["A"])");
    for (const SidebarSelection &row : {SidebarSelection::shelf(Shelf::All), SidebarSelection::boolValue(drone, true),
                                        SidebarSelection::scaleAtLeast(rating, 4)}) {
        const int revision = store->revision();
        const Outcome out = dropOn(sidebar->model().indexOf(row), *data);
        EXPECT_TRUE(out.enterAccepted) << "the drag is followed on";
        EXPECT_FALSE(out.moveAccepted || out.highlighted || out.dropAccepted);
        EXPECT_EQ(store->revision(), revision);
    }
}

// The drop is accepted before the ids are looked up, so the failure surfaces later as a presented
// error. It is all or nothing: A exists, yet does not get people.
TEST_F(SidebarDropTest, AStaleIdFailsTheWholeTagDrop)
{
    const Outcome out = dropOn(tagRow(people), *ids(R"(["A","00000000-0000-0000-0000-00000000DEAD"])"));
    EXPECT_TRUE(out.dropAccepted);
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Apply Tags"));
    EXPECT_EQ(store->tagIDs({QStringLiteral("A")}).value(QStringLiteral("A")), QSet<qint64>{beach})
        << "no clip tagged";
}

TEST_F(SidebarDropTest, AViewDropAsksForTheSheetWithAFreshRequest)
{
    const Outcome out = dropOn(viewRow(), *ids(R"(["A","C","A"])"));
    EXPECT_TRUE(out.enterAccepted && out.moveAccepted && out.highlighted && out.dropAccepted);
    ASSERT_TRUE(browser->pendingViewDrop().has_value());
    // Copied, because the next drop replaces the pending request that this one is compared with.
    const LibraryStore::ViewDropRequest first = *browser->pendingViewDrop();
    EXPECT_EQ(first.itemIDs, (QSet<QString>{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(first.viewId, beachView);

    dropOn(viewRow(), *ids(R"(["B"])"));
    ASSERT_TRUE(browser->pendingViewDrop().has_value());
    EXPECT_NE(browser->pendingViewDrop()->id, first.id);
    EXPECT_EQ(browser->pendingViewDrop()->itemIDs, QSet<QString>{QStringLiteral("B")});
}

// Sends its events by hand because dropOn() always ends in a drop, and here the drag must leave
// instead. The target goes from city to beach to none.
TEST_F(SidebarDropTest, LeavingTheRowTakesTheHighlightAway)
{
    const auto data = ids(R"(["A"])");
    QWidget *viewport = sidebar->list().viewport();
    QDragEnterEvent enter(centreOf(tagRow(city)), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // The enter alone sets the target, before any move arrives.
    EXPECT_EQ(sidebar->model().dropTarget(), tagRow(city));
    QDragMoveEvent move(centreOf(tagRow(beach)), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(sidebar->model().dropTarget(), tagRow(beach)) << "the row under the drag";
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(sidebar->model().dropTarget().isValid());
    EXPECT_FALSE(tagRow(beach).data(SidebarModel::DropTargetRole).toBool());
}

} // namespace
} // namespace frondel
