// The clip context menu's entries: titles and counts from the clips'
// states, the clips each entry takes, and the Open With order.
#include "Browser/ClipMenu.h"

#include <gtest/gtest.h>

namespace frondel {
namespace {

// A null aiState leaves the field as LibraryEntry sets it by default, so "no AI state" is tested
// as an untouched field and not as an empty text. The id matters most: the rendered targets are
// these ids, so clips used in one case need different ones.
LibraryEntry clip(const char *id, const char *status, const char *aiState = nullptr)
{
    LibraryEntry entry;
    entry.clip.id = QString::fromLatin1(id);
    entry.clip.status = QString::fromLatin1(status);
    if (aiState)
        entry.clip.aiState = QString::fromLatin1(aiState);
    return entry;
}

// QSet iterates in no fixed order, so the ids are sorted before they are joined. Without the sort
// the expected strings below could match on one run and fail on the next.
QString sortedIDs(const QSet<QString> &ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    list.sort();
    return list.join(QLatin1Char(','));
}

// "title [targets]" per entry, "-" for a separator, "(off)" when disabled.
QString render(const QList<ClipMenu::Entry> &entries)
{
    QStringList lines;
    for (const ClipMenu::Entry &entry : entries) {
        // A separator prints neither title nor targets, and the early continue keeps it free of
        // the brackets that every other entry gets.
        if (entry.action == ClipMenu::Action::Separator) {
            lines << QStringLiteral("-");
            continue;
        }
        lines << entry.title + QStringLiteral(" [") + sortedIDs(entry.targets) + QLatin1Char(']')
                     + (entry.enabled ? QString() : QStringLiteral(" (off)"));
    }
    return lines.join(QLatin1Char('\n'));
}

TEST(ClipMenu, EntriesFollowTheTargetClipsAndTheirStates)
{
    // A and C are ready with no AI state, B is a draft whose AI work is queued, and D is new. The
    // mix lets one selection produce both "Mark as Ready" for some clips and "Cancel AI" for
    // others.
    const LibraryEntry a = clip("A", "ready"), b = clip("B", "draft", "queued"), c = clip("C", "ready"),
                       d = clip("D", "new");
    struct Case
    {
        const char *name;
        // Filled in by position: the clicked clip, the selected ids, the listed clips, whether
        // there is a library and, last, whether metadata was copied. A case that leaves the last
        // one out gets its default, which is why those cases expect the paste entry with "(off)".
        ClipMenu::Inputs inputs;
        const char *expected;
    };
    // In the second case A is clicked with A, B and C selected. Open, Quick Look and Copy Metadata
    // take A alone, Copy and Trash take all three, "Mark as Ready" takes only the draft B, and the
    // AI entries split into tagging for A and C and cancelling for B. In the third case Q is
    // selected but not listed, so its state is unknown: Copy, Export, Paste and Trash include it,
    // while Reset and Tag with AI take A only.
    const Case cases[] = {
        {"unselected clip while others are selected: that clip alone",
         {d, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {d}, true},
         "Mark as Ready [D]\nReset\u2026 [D]\n-\nOpen [D]\nQuick Look [D]\nEdit Highlights\u2026 [D]\n-\nOpen in Default App [D]\n"
         "Open With [D]\nShow in File Manager [D]\n-\nCopy [D]\nExport to Folder\u2026 [D]\n-\nCopy Metadata [D]\nPaste Metadata [D] (off)\nTag with AI [D]\n-\n"
         "Move to Trash\u2026 [D]"},
        {"member of a selection of three, two ready",
         {a, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {a, b, c}, true},
         "Mark as Ready [B]\nReset 3 Clips\u2026 [A,B,C]\n-\nOpen [A]\nQuick Look [A]\nEdit Highlights\u2026 [A]\n-\n"
         "Open in Default App [A]\nOpen With [A]\nShow in File Manager [A]\n-\nCopy [A,B,C]\nExport to Folder\u2026 [A,B,C]\n-\n"
         "Copy Metadata [A]\nPaste Metadata onto 3 Items [A,B,C] (off)\nTag with AI for 2 [A,C]\nCancel AI [B]\n-\n"
         "Move 3 Clips to Trash\u2026 [A,B,C]"},
        {"every target ready, no library, one listed of two selected",
         {a, {QStringLiteral("A"), QStringLiteral("Q")}, {a}, false},
         "Reset\u2026 [A]\n-\nOpen [A]\nQuick Look [A]\nEdit Highlights\u2026 [A]\n-\nOpen in Default App [A]\n"
         "Show in File Manager [A]\n-\nCopy [A,Q]\nExport to Folder\u2026 [A,Q]\n-\nCopy Metadata [A]\nPaste Metadata onto 2 Items [A,Q] (off)\nTag with AI [A]\n-\n"
         "Move 2 Clips to Trash\u2026 [A,Q]"},
        {"two not ready",
         {b, {QStringLiteral("B"), QStringLiteral("D")}, {b, d}, true},
         "Mark 2 Clips as Ready [B,D]\nReset 2 Clips\u2026 [B,D]"},
        {"metadata copied in this library: paste onto the targets",
         {a, {QStringLiteral("A"), QStringLiteral("C")}, {a, c}, true, true},
         "Reset 2 Clips\u2026 [A,C]\n-\nOpen [A]\nQuick Look [A]\nEdit Highlights\u2026 [A]\n-\nOpen in Default App [A]\n"
         "Open With [A]\nShow in File Manager [A]\n-\nCopy [A,C]\nExport to Folder\u2026 [A,C]\n-\nCopy Metadata [A]\n"
         "Paste Metadata onto 2 Items [A,C]\nTag with AI for 2 [A,C]\n-\nMove 2 Clips to Trash\u2026 [A,C]"},
        {"every target with the AI: no tag entry, the cancel entry counts them",
         {b, {QStringLiteral("B"), QStringLiteral("E")}, {b, clip("E", "new", "processing")}, true},
         "Mark 2 Clips as Ready [B,E]\nReset 2 Clips\u2026 [B,E]\n-\nOpen [B]\nQuick Look [B]\nEdit Highlights\u2026 [B]\n-\n"
         "Open in Default App [B]\nOpen With [B]\nShow in File Manager [B]\n-\nCopy [B,E]\nExport to Folder\u2026 [B,E]\n-\n"
         "Copy Metadata [B]\nPaste Metadata onto 2 Items [B,E] (off)\nCancel AI for 2 [B,E]\n-\nMove 2 Clips to Trash\u2026 [B,E]"},
    };
    for (const Case &c : cases) {
        const QString menu = render(ClipMenu::entries(c.inputs));
        // Only the beginning of the menu is compared, so a case may stop early, as "two not ready"
        // does after its first two entries. The whole rendered menu is printed on failure.
        EXPECT_TRUE(menu.startsWith(QString::fromUtf8(c.expected))) << c.name << "\n" << menu.toStdString();
    }
    const QList<ClipMenu::Entry> entries = ClipMenu::entries(cases[0].inputs);
    // The rendered text does not show the destructive flag, so it is checked on the entry itself,
    // for the single clip D.
    EXPECT_TRUE(entries.last().destructive);
}

TEST(ClipMenu, OpenWithListsTheDefaultOnceFirstThenTheOthersByName)
{
    using App = Desktop::Application;
    const App player{QStringLiteral("player.desktop"), QStringLiteral("Player")};
    // The list is out of order, mixes upper and lower case and contains the default application
    // too. A plain comparison of characters would put "Player" before "beta"; the expected order
    // ignores case.
    const QList<App> all{{QStringLiteral("zed.desktop"), QStringLiteral("zed")},
                         player,
                         {QStringLiteral("atom.desktop"), QStringLiteral("Atom")},
                         {QStringLiteral("beta.desktop"), QStringLiteral("beta")}};
    // An item with an empty applicationID is the separator and reads as "-".
    const auto titles = [](const QList<ClipMenu::OpenWithItem> &items) {
        QStringList list;
        for (const ClipMenu::OpenWithItem &item : items)
            list << (item.applicationID.isEmpty() ? QStringLiteral("-") : item.title);
        return list.join(QLatin1Char('|'));
    };
    // The default moves to the front with its suffix and is left out of the sorted rest, so Player
    // appears once.
    EXPECT_EQ(titles(ClipMenu::openWithItems(player, all)), QStringLiteral("Player (default)|-|Atom|beta|zed"));
    // With no default there is no separator, and Player takes its place by name.
    EXPECT_EQ(titles(ClipMenu::openWithItems(std::nullopt, all)), QStringLiteral("Atom|beta|Player|zed"));
    // With nothing to follow the default, the separator is left out as well.
    EXPECT_EQ(titles(ClipMenu::openWithItems(player, {player})), QStringLiteral("Player (default)"));
    EXPECT_TRUE(ClipMenu::openWithItems(std::nullopt, {}).isEmpty());
}

} // namespace
} // namespace frondel
