// The inspector frame over the fixture library: what shows for each
// browser state, that a burst of changes switches once after the delay,
// that a same-size selection still shows its own clips, and that a
// confirmation left open survives an edit of the shown clip.
#include "Views/Inspector/InspectorFixture.h"
#include "Views/Inspector/MultiSelectionInspector.h"
#include "Views/Inspector/SelectionMosaic.h"
#include "Views/Inspector/SharedDescription.h"
#include "Views/Inspector/SingleItemInspector.h"

#include <QLabel>

namespace frondel {
namespace {

class InspectorViewTest : public test::InspectorFixture
{
protected:
    // "single A", "multi 3", "none: <text> | <hint>", "nothing: <text>".
    static QString describe(const InspectorView &view)
    {
        const InspectorView::Shown &shown = view.shown();
        if (const auto *single = std::get_if<InspectorView::Single>(&shown))
            return QStringLiteral("single %1%2").arg(single->entry.id(), single->isOpen ? QStringLiteral(" open") : QString());
        if (const auto *multi = std::get_if<InspectorView::Multi>(&shown))
            return QStringLiteral("multi %1").arg(multi->count);
        const QString kind = std::holds_alternative<InspectorView::None>(shown) ? QStringLiteral("none")
                                                                                 : QStringLiteral("nothing");
        QString text = kind + QStringLiteral(": ") + view.placeholderLabel()->text();
        if (view.placeholderHintLabel()->isVisible())
            text += QStringLiteral(" | ") + view.placeholderHintLabel()->text();
        return text;
    }
};

TEST_F(InspectorViewTest, ShowsWhatTheBrowserStateCallsFor)
{
    InspectorView &view = makeInspector(*browser);
    struct Case
    {
        QStringList selection;
        const char *expected;
        QWidget *(*content)(const InspectorView &);
    };
    const auto placeholder = [](const InspectorView &v) -> QWidget * { return v.placeholderLabel()->parentWidget(); };
    const auto single = [](const InspectorView &v) -> QWidget * { return v.single(); };
    const auto multi = [](const InspectorView &v) -> QWidget * { return v.multi(); };
    const Case cases[] = {
        {{}, "none: Select a clip to see its details. | Arrow keys move, space previews, Ctrl+A selects all.",
         placeholder},
        {{QStringLiteral("C")}, "single C", single},
        {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, "multi 3", multi},
        {{QStringLiteral("A"), QStringLiteral("B")}, "multi 2", multi},
        // One id the list does not hold.
        {{QStringLiteral("GONE")}, "nothing: Nothing selected.", placeholder},
        {{}, "none: Select a clip to see its details. | Arrow keys move, space previews, Ctrl+A selects all.",
         placeholder},
    };
    for (const Case &c : cases) {
        browser->select(c.selection);
        settle();
        EXPECT_EQ(describe(view), QString::fromUtf8(c.expected)) << c.selection.join(',').toStdString();
        EXPECT_EQ(view.visibleContent(), c.content(view)) << c.expected;
    }

    // A page window shows its clip whatever its selection holds.
    auto page = std::make_unique<BrowserState>(*store, PageRequest{QStringLiteral("D"), false});
    ASSERT_TRUE(test::waitUntil([&] { return page->pageEntry().has_value(); }));
    page->select({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    InspectorView pageInspector(*store, *page);
    settle();
    EXPECT_EQ(describe(pageInspector), QStringLiteral("single D open"));
}

TEST_F(InspectorViewTest, ABurstSwitchesOnceAndOnlyAfterTheDelay)
{
    InspectorView &view = makeInspector(*browser);
    const int before = view.switchCount();
    browser->select({QStringLiteral("A")});
    browser->select({QStringLiteral("A"), QStringLiteral("B")});
    browser->select({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Nothing moves until the delay has passed.
    scheduler.advance(std::chrono::milliseconds(InspectorView::kDelayMs - 1));
    EXPECT_EQ(describe(view), QStringLiteral("none: Select a clip to see its details. | Arrow keys move, space "
                                             "previews, Ctrl+A selects all."));
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(describe(view), QStringLiteral("multi 3"));
    EXPECT_EQ(view.switchCount(), before + 1);

    // A change undone before the comparison runs switches nothing.
    browser->select({QStringLiteral("D")});
    browser->select({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    settle();
    EXPECT_EQ(view.switchCount(), before + 1);
}

TEST_F(InspectorViewTest, ASameSizeSelectionShowsItsOwnClips)
{
    InspectorView &view = makeInspector(*browser);
    browser->select({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    settle();
    MultiSelectionInspector *multi = view.multi();
    const int switches = view.switchCount();
    EXPECT_EQ(multi->batch().all, (QSet<QString>{"A", "B", "C"}));

    browser->select({QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")});
    settle();
    EXPECT_EQ(view.switchCount(), switches); // the same "multi 3"
    EXPECT_EQ(view.multi(), multi);
    EXPECT_EQ(multi->batch().all, (QSet<QString>{"D", "E", "F"}));
    EXPECT_EQ(multi->countLabel()->text(), QStringLiteral("3 clips selected"));
    EXPECT_EQ(multi->filesSummary()->grid()->facts().value(0).value, QStringLiteral("3"));
}

TEST_F(InspectorViewTest, AnOpenConfirmationSurvivesAnEditOfTheShownClip)
{
    InspectorView &view = makeInspector(*browser);
    browser->select({QStringLiteral("C")});
    settle();
    SingleItemInspector *single = view.single();
    ASSERT_EQ(view.visibleContent(), single);

    // While the question is open the clip is renamed and the frame switches
    // to the new entry; the same view goes on asking and then acts.
    QPointer<SingleItemInspector> watched(single);
    bool renamedWhileAsking = false;
    alerts.onRun = [&](const Alerts::Alert &) {
        store->setName(QStringLiteral("Renamed volleyball"), *entry(QStringLiteral("C")));
        reloaded([](const BrowserState &b) { return b.selectedItem() && b.selectedItem()->clip.name == "Renamed volleyball"; });
        settle();
        renamedWhileAsking = watched && watched->item().clip.name == QStringLiteral("Renamed volleyball")
                          && watched->pendingAI().has_value();
    };
    alerts.answers = {0}; // "Tag with AI"
    single->requestAI();  // C holds tags and a description: it asks
    EXPECT_TRUE(renamedWhileAsking);
    ASSERT_TRUE(watched);
    EXPECT_EQ(view.single(), single);
    EXPECT_FALSE(single->pendingAI().has_value());
    EXPECT_EQ(column("SELECT aiState FROM mediaItem WHERE id = 'C'"), QStringLiteral("queued"));
}

} // namespace
} // namespace frondel
