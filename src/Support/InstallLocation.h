#pragma once
// The offer to move a self-contained copy of the program into the user's
// Applications folder (~/Applications, where self-contained programs live on
// Linux), once per launch.
//
// A self-contained install is a folder holding `bin/frondel` and
// `share/frondel`: the program's folder is then that folder. A system prefix
// (/usr, /usr/local, ~/.local, the targets of `make install`), the build
// tree (it holds CMakeCache.txt) and a run with $FRONDEL_RESOURCES set have
// no such folder, and are never offered a move.
//
// The copy goes to a hidden temporary folder beside the target first; only
// a complete copy replaces the old one, which goes to the Trash (and comes
// back from it when the final rename fails). This instance quits only once
// the new copy has started; otherwise it reports the failure and runs on.
//
// GUI thread only (it asks through the Alerts seam, which is modal).
#include <QString>
#include <functional>
#include <optional>

namespace frondel {

class InstallLocation
{
public:
    static constexpr const char *kDontAskKey = "InstallLocation.dontAsk";
    static constexpr const char *kProgramName = "frondel";

    // What the offer reads of the system and does to it, injected so tests
    // run it against temporary folders and fakes.
    struct System
    {
        QString programPath;   // the running executable
        QString homePath;      // the user's home folder
        QString downloadsPath; // the Downloads folder; empty when there is none
        bool resourcesOverridden = false; // $FRONDEL_RESOURCES is set
        // Whether the file system holding the path is mounted read-only;
        // false when that cannot be told.
        std::function<bool(const QString &path)> isReadOnly;
        // Starts the program at the path as a new, detached process; false
        // when it did not start.
        std::function<bool(const QString &program)> startDetached;
        // Ends this instance.
        std::function<void()> quit;

        // The running process's own values.
        static System live();
    };

    InstallLocation() = delete;

    // The self-contained folder the program runs from, or none (see above).
    static std::optional<QString> programFolder(const System &system);
    // Whether a copy in `folder` should be offered the move: never inside
    // ~/Applications/; otherwise when its file system is read-only, it lies
    // in the Downloads folder, or on a removable drive (/media/, /run/media/).
    static bool needsMove(const QString &folder, const System &system);
    // ~/Applications/<folder's name>.
    static QString targetFolder(const QString &folder, const System &system);

    // The offer: unless "InstallLocation.dontAsk" is true, asks
    // "Move <name> to the Applications folder?"; a ticked "Don't ask again"
    // stores dontAsk whatever the answer. "Move to Applications" moves the
    // copy and starts it, then quits; a failure shows "<name> couldn't be
    // moved" with the reason.
    static void offerMoveToApplications(const System &system);

    // Copies the folder `source` to `target` (which must not exist), keeping
    // symbolic links as links and the permission bits of files and folders.
    // Returns the reason on failure, after removing what it made.
    static std::optional<QString> copyFolder(const QString &source, const QString &target);
};

} // namespace frondel
