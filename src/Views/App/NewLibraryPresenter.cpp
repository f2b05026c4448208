/*
 * Turns changes of the store's request into queued calls of present(), which reads the request
 * afresh and then opens, keeps or replaces the sheet. The request's id ties this together: it
 * tells whether the sheet on screen still matches, and whether a sheet that finishes may clear the
 * store's request.
 */
#include "Views/App/NewLibraryPresenter.h"

#include "Store/LibraryStore.h"
#include "Views/Sheets/NewLibraryModel.h"
#include "Views/Sheets/NewLibrarySheet.h"

#include <QWidget>

namespace frondel {

NewLibraryPresenter::NewLibraryPresenter(LibraryStore &store, std::function<QWidget *()> window, QObject *parent)
    : QObject(parent), m_store(store), m_window(std::move(window)), m_drafters([]() { return NewLibraryDrafter::gateway(); })
{
    connect(&m_store, &LibraryStore::newLibraryRequestChanged, this, [this]() {
        // Next turn: the request may come from inside a menu or an alert.
        if (m_scheduled)
            return;
        // Several changes before the queued call runs share that one call, which sees only the
        // latest request.
        m_scheduled = true;
        QMetaObject::invokeMethod(this, &NewLibraryPresenter::present, Qt::QueuedConnection);
    });
}

NewLibrarySheet *NewLibraryPresenter::sheet() const { return m_sheet.data(); }

void NewLibraryPresenter::present()
{
    // Reset first, so a change that arrives from here on queues another call.
    m_scheduled = false;
    const std::optional<LibraryStore::NewLibraryRequest> request = m_store.newLibraryRequest();
    if (!request)
        return;
    if (m_sheet && m_sheet->request().id == request->id)
        return;
    if (m_sheet) {
        // A newer request: the old sheet goes without touching the request.
        NewLibrarySheet *old = m_sheet;
        m_sheet = nullptr;
        old->disconnect(this);
        old->model().close();
        old->hide();
        old->deleteLater();
    }
    auto *sheet = new NewLibrarySheet(m_store, *request, m_drafters(), m_window ? m_window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    // Captured by value: a sheet finishing for an older request finds a different id in the store
    // and leaves the newer request alone.
    const QUuid id = request->id;
    connect(sheet, &QDialog::finished, this, [this, id]() {
        if (m_store.newLibraryRequest() && m_store.newLibraryRequest()->id == id)
            m_store.setNewLibraryRequest(std::nullopt);
    });
    sheet->open();
}

} // namespace frondel
