/*
 * Checks what the clip list says when it has nothing to show, and what its buttons do. The choice
 * of words is a pure function from counts, sidebar row, filters and question to a title, a
 * description and buttons, so most cases run through a table without a widget. The widget is then
 * given such states one after another, to see that old buttons disappear and that clicks reach the
 * right signal. Import goes out through the shared application events, while the filter button
 * reports through the placeholder's own signal.
 */
#include "Views/Browser/BrowserPlaceholder.h"

#include "Support/AppEvents.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

namespace frondel {
namespace {

// The text is passed on untouched, spaces included, so trimming is left to the code being tested.
FilterNode textFilter(const QString &text)
{
    return FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Meaning, text);
}

// Joins the titles in order, so a case fails on a wrong order as well as on a wrong button. No
// buttons gives an empty string.
QString buttons(const BrowserEmptyState &state)
{
    QStringList titles;
    for (const auto &b : state.buttons)
        titles.append(b.title);
    return titles.join(QStringLiteral(", "));
}

// The table also fixes which rule wins. An empty library beats the row and the filter, a filter
// beats the message of the row, and a question from Ask beats the hints about text search.
TEST(BrowserPlaceholderTest, EmptyStates)
{
    using Inputs = BrowserEmptyState::Inputs;
    const auto shelf = [](Shelf s) { return SidebarSelection::shelf(s); };
    // The spaces are deliberate: the description must quote “gulls” without them.
    const ActiveFilters noMatch{textFilter(QStringLiteral("  gulls  "))};
    // A group with no conditions still counts as a filter, but holds no text to quote.
    const ActiveFilters plainFilter{FilterNode::group(FilterNode::GroupOp::All, {})};
    struct Case
    {
        const char *name;
        // In order: the number of clips, how many are described, the sidebar row, the filters, the
        // question given to Ask if there was one, and clips per status. In the case with five in
        // progress, New 3 and Draft 2 make the 5, while Ready and Archive are left out.
        Inputs inputs;
        const char *title;
        const char *description;
        const char *buttons;
    } cases[] = {
        {"empty library, whatever the row", {0, 0, shelf(Shelf::Archive), noMatch, std::nullopt, {}}, "No Clips Yet",
         "Import videos (Ctrl+I) or drop them here.", "Import…"},
        {"nothing in progress", {5, 0, shelf(Shelf::InProgress), {}, std::nullopt, {}}, "All Caught Up",
         "Nothing to sort out. Drop videos here, or import them (Ctrl+I) — they land here as New.", "Import…"},
        {"in progress but filtered", {5, 5, shelf(Shelf::InProgress), plainFilter, std::nullopt, {}},
         "No Matching Clips", "Remove a condition, or clear the filter.", "Clear Filter"},
        {"library, nothing in progress", {5, 0, shelf(Shelf::Library), {}, std::nullopt, {{ClipStatus::Ready, 0}}},
         "Nothing in the Library Yet", "Import videos (Ctrl+I), tag them, and mark them Ready — they show up here.",
         "Import…"},
        {"library, one in progress", {5, 0, shelf(Shelf::Library), {}, std::nullopt, {{ClipStatus::Draft, 1}}},
         "Nothing in the Library Yet", "One clip is in progress. Mark it Ready and it shows up here.",
         "Show In Progress"},
        {"library, five in progress",
         {9, 0, shelf(Shelf::Library), {}, std::nullopt,
          {{ClipStatus::New, 3}, {ClipStatus::Draft, 2}, {ClipStatus::Ready, 4}, {ClipStatus::Archive, 7}}},
         "Nothing in the Library Yet", "5 clips are in progress. Mark them Ready and they show up here.",
         "Show In Progress"},
        {"archive", {5, 0, shelf(Shelf::Archive), {}, std::nullopt, {}}, "Nothing Archived",
         "Archive keeps clips out of the Library without deleting them. Set a clip's status to Archive from its status "
         "menu.",
         ""},
        {"filter from Ask", {5, 5, shelf(Shelf::All), noMatch, QStringLiteral("boats at dawn"), {}},
         "No Matching Clips", "This is the filter Ask built for “boats at dawn”. Edit it above, or ask again (Ctrl+K).",
         "Ask Again, Clear Filter"},
        {"text search, nothing described", {5, 0, SidebarSelection::tag(3), noMatch, std::nullopt, {}},
         "No Matching Clips",
         "None of your clips has a description yet. Tag them with AI, or write one, and meaning search has something "
         "to read.",
         "Clear Filter"},
        {"text search", {5, 2, SidebarSelection::view(4), noMatch, std::nullopt, {}}, "No Matching Clips",
         "Nothing matches “gulls”. Put it another way, try another match mode, or drop a condition.", "Clear Filter"},
        {"blank text counts as no text", {5, 0, shelf(Shelf::All), ActiveFilters{textFilter(QStringLiteral("  "))},
                                          std::nullopt, {}},
         "No Matching Clips", "Remove a condition, or clear the filter.", "Clear Filter"},
        {"any other row", {5, 0, SidebarSelection::boolValue(2, true), {}, std::nullopt, {}}, "No Clips Here",
         "Import videos to get started — drag files in, or use Import (Ctrl+I).", ""},
    };
    // The case name is printed with each failure, since the loop carries on after a mismatch.
    for (const Case &c : cases) {
        const BrowserEmptyState state = BrowserEmptyState::of(c.inputs);
        EXPECT_EQ(state.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(state.description, QString::fromUtf8(c.description)) << c.name;
        EXPECT_EQ(buttons(state), QString::fromUtf8(c.buttons)) << c.name;
    }
}

// Sets two states in a row on one widget, because replacing the buttons is where an old one could
// be left behind.
TEST(BrowserPlaceholderTest, ButtonsReportTheirActions)
{
    BrowserPlaceholder placeholder;
    QSignalSpy actions(&placeholder, &BrowserPlaceholder::actionTriggered);
    QSignalSpy imports(&AppEvents::shared(), &AppEvents::importFiles);
    placeholder.setState(BrowserEmptyState::of({0, 0, {}, {}, std::nullopt, {}}));
    placeholder.setState(BrowserEmptyState::of({5, 0, SidebarSelection::shelf(Shelf::All),
                                                ActiveFilters{textFilter(QStringLiteral("x"))},
                                                QStringLiteral("q"), {}}));
    const QList<QPushButton *> shown = placeholder.findChildren<QPushButton *>();
    // The count is checked without returning to the event loop, so the old button must be gone as
    // soon as the state is set. The assertion also guards the index used next.
    ASSERT_EQ(shown.size(), 2); // the first state's button is gone
    shown[1]->click();
    ASSERT_EQ(actions.count(), 1);
    // The buttons are Ask Again and Clear Filter in that order, so index 1 must report the filter
    // action and leave imports at 0.
    EXPECT_EQ(actions[0][0].value<BrowserEmptyState::Action>(), BrowserEmptyState::Action::ClearFilter);
    EXPECT_EQ(imports.count(), 0);

    placeholder.setState(BrowserEmptyState::of({0, 0, {}, {}, std::nullopt, {}}));
    placeholder.findChildren<QPushButton *>().value(0)->click();
    EXPECT_EQ(imports.count(), 1);
}

// The list's first placeholder has no description yet: laying it out is
// quiet (a wrapped label's height for no text is -1, no size at all).
QStringList g_placeholderWarnings;

// A message handler is a plain function pointer, so the lambda cannot capture anything and
// collects into a global list, which is cleared first.
TEST(BrowserPlaceholderTest, AStateWithoutADescriptionLaysOutWithoutAWarning)
{
    g_placeholderWarnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            // Debug and info messages are dropped, and warnings and anything more serious are
            // kept.
            if (type != QtDebugMsg && type != QtInfoMsg)
                g_placeholderWarnings.append(message);
        });
    BrowserPlaceholder placeholder;
    BrowserEmptyState state;
    state.title = QStringLiteral("No Clips Yet");
    placeholder.setState(state);
    state.description = QStringLiteral("Import videos or drop them here.");
    // Adding a description afterwards covers the change from an empty label to a filled one on the
    // same widget.
    placeholder.setState(state);
    // The previous handler is restored before the check, so that a failure is reported with normal
    // logging back in place.
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_placeholderWarnings.join(QLatin1Char('\n')).toStdString(), "");
}

} // namespace
} // namespace frondel
