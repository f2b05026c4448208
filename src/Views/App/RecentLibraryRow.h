#pragma once
// One recent library on the welcome screen: its folder icon, its name (with
// a "Missing" badge when the folder is gone) over its parent folder's path,
// "Locate…" for a missing folder, and a button that removes the entry.
//
// Whether the folder exists is decided afresh by refresh(), which the
// welcome screen calls whenever it is shown, re-activated or rebuilt, so a
// folder that comes back (a drive reconnected) shows as present again.
//
// GUI thread only.
#include <QWidget>

class QLabel;
class QAbstractButton;
class QPushButton;
class QToolButton;

namespace frondel {

class LibraryStore;

class RecentLibraryRow final : public QWidget
{
    Q_OBJECT

public:
    // `store` must outlive the row.
    RecentLibraryRow(LibraryStore &store, const QString &folderPath, bool isDefault, QWidget *parent = nullptr);

    const QString &folderPath() const { return m_folderPath; }
    bool isDefault() const { return m_isDefault; }
    // Whether something exists at the folder path (a file counts too).
    bool folderExists() const { return m_exists; }
    // Whether Return opens this row: the first row, when its folder exists.
    bool isDefaultButton() const { return m_isDefault && m_exists; }

    // Re-checks the folder and redraws the row.
    void refresh();

    // The row's three actions, as its buttons run them.
    void openLibrary();
    // Asks where the library is now. A folder that holds library.db is
    // opened, and only once it is open is the old entry removed; anything
    // else reports "That folder isn't a library" and changes nothing.
    void locate();
    // Removes the entry from the recent list; the folder is not touched.
    void removeFromRecents();

    QAbstractButton *openButton() const { return m_open; }
    QPushButton *locateButton() const { return m_locate; }
    QToolButton *removeButton() const { return m_remove; }
    bool isMissingBadgeShown() const;

signals:
    // The stored recent list was changed by this row.
    void recentsChanged();

private:
    LibraryStore &m_store;
    const QString m_folderPath;
    const bool m_isDefault;
    bool m_exists = false;

    QLabel *m_icon = nullptr;
    QAbstractButton *m_open = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_parentPath = nullptr;
    QPushButton *m_locate = nullptr;
    QToolButton *m_remove = nullptr;
};

} // namespace frondel
