#pragma once
// The in-process notices of the application, as signals of one process-wide
// object. Senders emit them directly (`emit AppEvents::shared().focusSearch()`);
// receivers connect with themselves as the context object.
//
// GUI thread only: the object lives on the thread that first calls shared()
// (the GUI thread, once the application object exists) and every signal is
// emitted there, so direct connections run in order, before emit returns.
//
// openPageWindow carries a PageRequest, a plain value of the browser layer:
// this header only names it, and the moc output includes its definition, so
// Support stays below Browser. Code that emits or receives the signal
// includes "Browser/PageRequest.h" itself.
#include <QObject>

Q_MOC_INCLUDE("Browser/PageRequest.h")

namespace frondel {
struct PageRequest;

class AppEvents final : public QObject
{
    Q_OBJECT

public:
    static AppEvents &shared();

    AppEvents(const AppEvents &) = delete;
    AppEvents &operator=(const AppEvents &) = delete;

signals:
    // The library preferences (AppSettings::current()) changed; emitted by
    // AppSettings::update() only, also when no library is open.
    void libraryPrefsChanged();
    // "Import…" was chosen: the active browser window shows its open panel.
    void importFiles();
    // The search field of the active browser window takes the focus.
    void focusSearch();
    // Asks the window whose state is the active browser to open (or bring
    // forward) the page window of `request.id`.
    void openPageWindow(const frondel::PageRequest &request);

private:
    AppEvents() = default;
};

} // namespace frondel
