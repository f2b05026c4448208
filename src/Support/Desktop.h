#pragma once
// The desktop seam: what the application asks of the desktop around it:
// showing a file in the file manager, opening a file with the default
// application for its type or with another one, and listing those
// applications. Tests install a fake that records the requests instead of
// starting anything.
//
// The application installs the real implementation (src/Views) before its
// first window. Until one is installed, shared() does nothing and knows no
// application.
//
// GUI thread only. Nothing here reports failure: a desktop that cannot show
// or open the file simply does nothing. A file is always handed over as one
// argument, never through a shell.
#include <QList>
#include <QString>
#include <optional>

namespace frondel {

class Desktop
{
public:
    // An application that can open a file: its desktop id
    // ("org.example.Player.desktop") and its name as the desktop shows it.
    struct Application
    {
        QString id;
        QString name;
        friend bool operator==(const Application &, const Application &) = default;
    };

    virtual ~Desktop() = default;

    // Shows the file or folder at `path` selected in the file manager.
    virtual void revealInFileManager(const QString &path) = 0;
    // Opens the file with the default application for its type.
    virtual void open(const QString &path) { (void)path; }
    // The default application for the file's type, if any.
    virtual std::optional<Application> defaultApplication(const QString &path) const
    {
        (void)path;
        return std::nullopt;
    }
    // Every application that can open the file (the default one included).
    virtual QList<Application> applications(const QString &path) const
    {
        (void)path;
        return {};
    }
    // Opens the file with the application of that id.
    virtual void openWith(const QString &path, const QString &applicationID)
    {
        (void)path;
        (void)applicationID;
    }

    static Desktop &shared();
    // Installs `desktop` (not owned; nullptr restores the stand-in).
    static void install(Desktop *desktop);
};

} // namespace frondel
