#pragma once
// The software-update seam. A self-updating build would put its update
// framework behind this interface; the menu offers "Check for Updates…"
// only while the installed updater is available, and enables it only while
// a check can start.
//
// Linux packages are updated by the system's own tools, so the updater
// installed by default is unavailable and the item never shows. Tests
// install a fake.
//
// Contract for an implementation: canCheck() is false while a check runs;
// checkForUpdates() starts one only when canCheck() is true, and reports
// canCheckChanged(false) before it returns, so a second request that comes
// quickly after the first starts nothing. The updater reports progress and
// outcome to the user itself.
//
// GUI thread only.
#include <QObject>

namespace frondel {

class Updater : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Updater() override = default;

    // Whether this build updates itself at all.
    virtual bool isAvailable() const = 0;
    // Whether a check may start now.
    virtual bool canCheck() const = 0;
    // Starts a check on the user's request (see the contract above).
    virtual void checkForUpdates() = 0;

    // The installed updater, or the unavailable one of this platform.
    static Updater &shared();
    // Installs `updater` (not owned; nullptr restores the unavailable one).
    static void install(Updater *updater);

signals:
    void canCheckChanged(bool canCheck);
};

} // namespace frondel
