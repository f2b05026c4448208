#pragma once
// The in-process notices of the application, as signals of one process-wide
// object. Senders emit them directly (`emit AppEvents::shared().focusSearch()`);
// receivers connect with themselves as the context object.
//
// GUI thread only: the object lives on the thread that first calls shared()
// (the GUI thread, once the application object exists) and every signal is
// emitted there, so direct connections run in order, before emit returns.
//
// This header is the one place in src/Support that includes the page request
// type: it travels with openPageWindow and is a plain value.
#include "Library/PageRequest.h"

#include <QObject>

namespace frondel {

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
