#pragma once
// The desktop seam: what the application asks of the desktop around it
// (today: showing a folder in the file manager). Tests install a fake that
// records the request instead of starting a file manager.
//
// The application installs the real implementation (src/Views) before its
// first window. Until one is installed, shared() does nothing.
//
// GUI thread only. Nothing here reports failure: a desktop that cannot show
// the item simply shows nothing.
#include <QString>

namespace frondel {

class Desktop
{
public:
    virtual ~Desktop() = default;

    // Shows the file or folder at `path` selected in the file manager.
    virtual void revealInFileManager(const QString &path) = 0;

    static Desktop &shared();
    // Installs `desktop` (not owned; nullptr restores the stand-in).
    static void install(Desktop *desktop);
};

} // namespace frondel
