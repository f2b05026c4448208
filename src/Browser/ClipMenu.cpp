/*
 * Builds the menu of a clicked clip as plain lists of entries, running none of the actions itself.
 * The clicked id and the selection first settle which clips the menu acts on; entries() then sorts
 * them into batches, gives each action the ids it applies to, and tidies the separators left
 * around hidden actions. The list of applications to open a clip with is built separately, from
 * the default application and the others passed in.
 */
#include "Browser/ClipMenu.h"

#include "Browser/BrowserState.h"

#include <QCollator>

#include <algorithm>

namespace frondel::ClipMenu {

namespace {

// Zero takes the singular title too, so a caller whose batch may be empty hides the entry instead
// of relying on its text.
QString counted(qsizetype count, const QString &one, const QString &many)
{
    return count < 2 ? one : many.arg(count);
}

// Drops separators that lead, trail or follow another.
QList<Entry> tidied(const QList<Entry> &raw)
{
    QList<Entry> result;
    for (const Entry &entry : raw) {
        if (entry.action == Action::Separator && (result.isEmpty() || result.last().action == Action::Separator))
            continue;
        result.append(entry);
    }
    // The loop compares a separator only with what came before it, so one left at the end shows up
    // only here.
    while (!result.isEmpty() && result.last().action == Action::Separator)
        result.removeLast();
    return result;
}

} // namespace

// A click outside the selection acts on the clicked clip alone: with A and B selected, clicking C
// gives {C}, clicking A gives {A, B}.
QSet<QString> targetIDs(const QString &clickedID, const QSet<QString> &selectedIDs)
{
    return selectedIDs.contains(clickedID) ? selectedIDs : QSet<QString>{clickedID};
}

QList<Entry> entries(const Inputs &inputs)
{
    const QSet<QString> clicked{inputs.clicked.clip.id};
    // The check below compares sizes only, so targetEntries must have been gathered for these same
    // targets.
    const QSet<QString> targets = targetIDs(inputs.clicked.clip.id, inputs.selectedIDs);
    // Every target listed (a whole selection, as a rule): the batch shares
    // the targets' set.
    const ClipBatch batch = inputs.targetEntries.size() == targets.size()
                                ? ClipBatch(inputs.targetEntries, targets)
                                : ClipBatch(inputs.targetEntries);
    const qsizetype targetCount = targets.size();

    QList<Entry> raw;
    // An entry not shown is left out entirely; one not enabled stays in the list, marked as
    // disabled.
    const auto add = [&raw](Action action, const QString &title, const QSet<QString> &ids, bool shown = true,
                            bool enabled = true, bool destructive = false) {
        if (shown)
            raw.append(Entry{action, title, ids, enabled, destructive});
    };
    const auto separator = [&raw]() { raw.append(Entry{}); };

    // Title and ids cover only the clips that need it: with five targets of which two are not
    // ready, it reads "Mark 2 Clips as Ready" and carries those two ids.
    add(Action::MarkReady,
        counted(batch.notReady.size(), QStringLiteral("Mark as Ready"), QStringLiteral("Mark %1 Clips as Ready")),
        batch.notReady, !batch.notReady.isEmpty());
    add(Action::Reset, counted(batch.all.size(), QStringLiteral("Reset\u2026"), QStringLiteral("Reset %1 Clips\u2026")),
        batch.all);
    separator();
    add(Action::Open, QStringLiteral("Open"), clicked);
    add(Action::QuickLook, QStringLiteral("Quick Look"), clicked);
    add(Action::EditHighlights, QStringLiteral("Edit Highlights\u2026"), clicked);
    separator();
    add(Action::OpenInDefaultApp, QStringLiteral("Open in Default App"), clicked);
    add(Action::OpenWith, QStringLiteral("Open With"), clicked, inputs.hasLibrary);
    add(Action::ShowInFileManager, QStringLiteral("Show in File Manager"), clicked);
    separator();
    add(Action::Copy, QStringLiteral("Copy"), targets);
    add(Action::ExportToFolder, QStringLiteral("Export to Folder\u2026"), targets);
    separator();
    add(Action::CopyMetadata, QStringLiteral("Copy Metadata"), clicked);
    add(Action::PasteMetadata, BrowserState::pasteMetadataTitle(targetCount), targets, true, inputs.canPasteMetadata);
    add(Action::TagWithAI,
        counted(batch.draftable.size(), QStringLiteral("Tag with AI"), QStringLiteral("Tag with AI for %1")),
        batch.draftable, !batch.draftable.isEmpty());
    add(Action::CancelAI, counted(batch.withAI.size(), QStringLiteral("Cancel AI"), QStringLiteral("Cancel AI for %1")),
        batch.withAI, !batch.withAI.isEmpty());
    separator();
    add(Action::MoveToTrash,
        counted(targetCount, QStringLiteral("Move to Trash\u2026"), QStringLiteral("Move %1 Clips to Trash\u2026")),
        targets, true, true, true);
    return tidied(raw);
}

QList<OpenWithItem> openWithItems(const std::optional<Desktop::Application> &defaultApp,
                                  const QList<Desktop::Application> &all)
{
    QList<OpenWithItem> items;
    if (defaultApp) {
        items.append(OpenWithItem{defaultApp->name + QStringLiteral(" (default)"), defaultApp->id});
        items.append(OpenWithItem{});
    }
    QList<Desktop::Application> others;
    QSet<QString> seen;
    // Seeded with the default's id, so it is not listed a second time among the others.
    if (defaultApp)
        seen.insert(defaultApp->id);
    for (const Desktop::Application &app : all) {
        // An empty id marks a separator in the result, so an application without one cannot be
        // listed.
        if (app.id.isEmpty() || seen.contains(app.id))
            continue;
        seen.insert(app.id);
        others.append(app);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so applications whose names compare equal keep the order they were given in.
    std::stable_sort(others.begin(), others.end(), [&collator](const auto &a, const auto &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    for (const Desktop::Application &app : others)
        items.append(OpenWithItem{app.name, app.id});
    // With a default and no others, the separator added after the default would end the list.
    if (!items.isEmpty() && items.last().applicationID.isEmpty())
        items.removeLast();
    return items;
}

} // namespace frondel::ClipMenu
