#pragma once
// The panel seam: every file or folder chooser and every save panel of the application runs
// through Panels::shared(), so tests install a fake that answers at once and
// no test ever blocks on a modal panel.
//
// The application installs the widget implementation (src/Views) before its
// first window. Until one is installed, shared() answers every panel as if
// the user had cancelled it.
//
// GUI thread only. run() is modal: it returns once the user has chosen or
// cancelled.
#include <QObject>
#include <QStringList>
#include <optional>

namespace frondel {

class Panels
{
public:
    // What one open panel offers.
    struct OpenPanel
    {
        bool canChooseFiles = false;
        bool canChooseDirectories = true;
        bool allowsMultipleSelection = false;
        bool canCreateDirectories = false;
        QString prompt;  // the accept button's text; empty for the platform's own
        QString message; // the line of explanation at the top of the panel
        // File name extensions (without the dot) a file must have to be
        // chosen; empty allows every file.
        QStringList allowedFileTypes;
        // The folder the panel opens in; empty for the platform's choice.
        QString directory;

        // A labelled pop-up shown below the chooser (e.g. "Audio:" and the
        // ways to treat the sound), opened on item `selected`.
        struct Choice
        {
            QString label;
            QStringList items;
            int selected = 0;
        };
        std::optional<Choice> choice;
    };

    // What an open panel with a choice answers.
    struct OpenResult
    {
        QStringList paths; // empty when the panel was cancelled
        int choice = -1;   // the position picked in the panel's choice; -1 without one
    };

    // What one save panel offers: where something new will be written.
    struct SavePanel
    {
        bool canCreateDirectories = false;
        QString nameFieldValue; // the name proposed for the new item
        QString prompt;         // the accept button's text
        QString message;
        QString directory;      // the folder the panel opens in; empty for the platform's choice
    };

    // The kinds of file whose choosers start where the last one of their
    // kind was used, rather than wherever the application was started.
    enum class Place {
        ExportedClips,  // the folder clips were last exported to
        PropertySchema, // the folder last holding an exported or imported properties file
    };

    virtual ~Panels() = default;

    // Shows `panel` modally over `window` (the top-level widget the panel
    // belongs to, or nullptr) and returns the chosen absolute paths in the
    // panel's order; an empty list when the panel was cancelled.
    virtual QStringList runOpenPanel(const OpenPanel &panel, QObject *window) = 0;

    // The same for a panel that may carry a choice: the chosen paths and the
    // position picked. The default runs runOpenPanel() and answers the
    // choice's preselected position (-1 without a choice).
    virtual OpenResult runOpenPanelWithChoice(const OpenPanel &panel, QObject *window)
    {
        OpenResult result;
        result.paths = runOpenPanel(panel, window);
        result.choice = panel.choice ? panel.choice->selected : -1;
        return result;
    }

    // Shows `panel` modally over `window` and returns the absolute path the
    // user chose to write to; empty when the panel was cancelled. The
    // default answers like a cancel.
    virtual QString runSavePanel(const SavePanel &panel, QObject *window)
    {
        Q_UNUSED(panel)
        Q_UNUSED(window)
        return {};
    }

    // Where a chooser for `place` starts: the folder last remembered for it
    // while it is still a folder, else the user's videos folder when there
    // is one, else the home folder.
    static QString startFolder(Place place);
    // The folder last remembered for `place` while it is still a folder.
    static std::optional<QString> rememberedFolder(Place place);
    // Remembers `folder` for `place` in the user defaults.
    static void rememberFolder(Place place, const QString &folder);

    // The installed panels, or the cancelling stand-in.
    static Panels &shared();
    // Installs `panels` (not owned; nullptr restores the stand-in).
    static void install(Panels *panels);
};

} // namespace frondel
