#pragma once
// What a browser window says about itself: the window title is the open
// library's folder name, and the toolbar's title item shows that name, then
// "›" and the chosen sidebar row's title, and under them the folder's path
// (home abbreviated to "~"), which shows the folder in the file manager when
// clicked.
//
// GUI thread only.
#include "Models/SidebarSelection.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace frondel {

class LibraryStore;

class LibraryTitle final : public QWidget
{
    Q_OBJECT

public:
    explicit LibraryTitle(QWidget *parent = nullptr);

    // `folder` is the library folder (nullopt when none is open); `pick` the
    // chosen row's title (nullopt for the Library shelf).
    void setTitle(const QString &name, const std::optional<QString> &folder, const std::optional<QString> &pick);

    QString name() const;
    std::optional<QString> pick() const { return m_pick; }
    std::optional<QString> folder() const { return m_folder; }
    // The second line's text: the folder path with the home folder as "~".
    QString pathText() const;

    // The last path component of the open library's folder; "Frondel" when
    // no library is open.
    static QString libraryName(const LibraryStore &store);
    // nullopt for the Library shelf, else titleForSelection().
    static std::optional<QString> titlePick(const SidebarSelection &selection, const LibraryStore &store);
    // "All Clips", "In Progress", "Archive"; a saved view's or tag's name
    // ("View", "Tag" when it is gone); "<property>: Yes|No" ("Property" when
    // gone); "<property> ≥ n" ("Rating" when gone).
    static QString titleForSelection(const SidebarSelection &selection, const LibraryStore &store);
    // `path` with the home folder abbreviated to "~".
    static QString abbreviatedPath(const QString &path);

    // Clicks the path line, as a person would.
    void revealFolder();

    // As wide as the longer line wants, within 200…360: the toolbar gives
    // the item its hint, and the lines themselves ask for no width.
    QSize sizeHint() const override;

private:
    void updateFirstLine();

    QLabel *m_firstLine = nullptr;
    QPushButton *m_path = nullptr;
    QString m_name;
    std::optional<QString> m_folder;
    std::optional<QString> m_pick;
};

} // namespace frondel
