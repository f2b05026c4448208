#pragma once
// The welcome screen of a browser window while no library is open: the
// library idea in two lines, the recent libraries (newest first) with their
// state on disk, "Open Existing…", and a library folder dropped anywhere on
// the window.
//
// Return opens the newest recent library when its folder exists, and does
// nothing otherwise.
//
// Every action goes through the store or the library open panel; failures
// reach the user as the store's presentedError.
//
// GUI thread only.
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace frondel {

class LibraryStore;
class RecentLibraryRow;

class WelcomeView final : public QWidget
{
    Q_OBJECT

public:
    // `store` must outlive the view.
    explicit WelcomeView(LibraryStore &store, QWidget *parent = nullptr);

    // The rows of the recent list as shown now, newest first.
    QList<RecentLibraryRow *> rows() const;
    bool isRecentListShown() const;
    QPushButton *openExistingButton() const { return m_openExisting; }
    QPushButton *newLibraryButton() const { return m_newLibrary; }
    // True while a drag hovers over the screen.
    bool isTargeted() const { return m_targeted; }

    // Re-reads the recent list and rebuilds its rows.
    void reloadRecents();
    // Return: opens the newest recent library when its row is the default;
    // with no recent library, asks for the New Library sheet.
    void activateDefault();
    // Hands the first of the dropped paths to the library open panel; false
    // (the drop is refused) for an empty list.
    bool dropPaths(const QStringList &paths);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setTargeted(bool targeted);

    LibraryStore &m_store;
    bool m_targeted = false;
    QStringList m_shownPaths;

    QWidget *m_recents = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<RecentLibraryRow *> m_rows;
    QPushButton *m_openExisting = nullptr;
    QPushButton *m_newLibrary = nullptr;
};

} // namespace frondel
