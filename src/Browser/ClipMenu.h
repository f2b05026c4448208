#pragma once
// ClipMenu: the entries of the clip context menu of the grid and the
// table, worked out from plain values so that titles, counts, targets and
// what shows can be checked without a widget. The view builds its QMenu
// from them, rebuilt at every opening, and acts on an entry by its action.
//
// The menu opened on a clip acts on one of three sets:
//   - the clicked clip alone (open, quick look, reveal, open with);
//   - the target clips: the selection when it holds the clicked clip, else
//     the clicked clip alone (copy, export to a folder, move to trash);
//   - a part of the listed target clips by their state (ClipBatch): mark as
//     ready, reset, tag with AI (those with no AI request waiting or
//     running), cancel AI (those with one).
// Opening the menu never changes the selection; Quick Look and Edit
// Highlights… select the clicked clip alone when chosen.
//
// Adding an entry: one `add(...)` line in entries() (ClipMenu.cpp) at its
// place, a new Action, and the view's handling of that action.
//
// Pure; any thread.
#include "Models/LibraryEntry.h"
#include "Store/ClipBatch.h"
#include "Support/Desktop.h"

#include <QList>
#include <QSet>
#include <QString>

namespace frondel::ClipMenu {

enum class Action {
    Separator,
    MarkReady,
    Reset,
    Open,
    QuickLook,
    EditHighlights,
    OpenInDefaultApp,
    OpenWith, // a submenu of applications, built when shown
    ShowInFileManager,
    Copy,
    ExportToFolder,
    CopyMetadata,
    PasteMetadata,
    TagWithAI,
    CancelAI,
    MoveToTrash,
};

struct Entry
{
    Action action = Action::Separator;
    QString title;
    QSet<QString> targets; // the clips the action takes
    bool enabled = true;
    bool destructive = false;
    friend bool operator==(const Entry &, const Entry &) = default;
};

struct Inputs
{
    LibraryEntry clicked;
    QSet<QString> selectedIDs;
    // The listed entries of the target ids, in list order.
    EntryList targetEntries;
    bool hasLibrary = false;
    // Whether the metadata clipboard holds a payload of this library
    // (BrowserState::canPasteMetadata).
    bool canPasteMetadata = false;
};

// The selection when it holds `clickedID`, else that id alone.
QSet<QString> targetIDs(const QString &clickedID, const QSet<QString> &selectedIDs);

// The menu, separators included; no separator leads, trails or doubles.
QList<Entry> entries(const Inputs &inputs);

// One item of the "Open With" submenu: an application, or a separator
// (empty id).
struct OpenWithItem
{
    QString title;
    QString applicationID;
    friend bool operator==(const OpenWithItem &, const OpenWithItem &) = default;
};

// The default application first, its name followed by " (default)", then a
// separator; then every other application by name (localized, ignoring
// case), each once.
QList<OpenWithItem> openWithItems(const std::optional<Desktop::Application> &defaultApp,
                                  const QList<Desktop::Application> &all);

} // namespace frondel::ClipMenu
