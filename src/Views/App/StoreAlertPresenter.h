#pragma once
// Shows the store's presentedError as one alert ("OK"), once, over the
// window of the active browser, however many windows are open; closing the
// alert clears the error.
//
// The same for the clips whose originals the Trash refused
// (trashFailures): one question, "Delete Permanently" or "Keep in Library",
// and any way of closing it empties the list. One question for all windows
// also means the files are never deleted twice.
//
// An alert is shown one event-loop turn after its cause is published, so it
// never runs a modal loop inside the store operation that failed. What is
// published while an alert is up waits for it and is shown next (errors
// first); closing an alert clears only the error it showed, never a newer
// one.
//
// Ownership: the window registry owns it; `store` must outlive it.
// GUI thread only. Alerts go through the Alerts seam.
#include <QObject>
#include <functional>

class QWidget;

namespace frondel {

class LibraryStore;
struct AppError;

class StoreAlertPresenter final : public QObject
{
    Q_OBJECT

public:
    // `windowForAlerts` answers the window an alert belongs to now (nullptr
    // for none).
    StoreAlertPresenter(LibraryStore &store, std::function<QWidget *()> windowForAlerts, QObject *parent = nullptr);

private:
    void schedule();
    void presentAll();
    void presentError(const AppError &error);
    void presentTrashFailures();

    LibraryStore &m_store;
    std::function<QWidget *()> m_windowForAlerts;
    bool m_scheduled = false;
    bool m_showing = false;
};

} // namespace frondel
