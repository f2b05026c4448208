#pragma once
// NewLibraryPresenter: shows the New Library sheet once for each of the
// store's newLibraryRequest values, over the window the error alert uses
// (the active browser window), and clears the request when the sheet
// closes, however it closes. A newer request replaces a sheet on screen.
//
// The application's window registry makes one. GUI thread only.
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <memory>

class QWidget;

namespace frondel {

class LibraryStore;
class NewLibraryDrafter;
class NewLibrarySheet;

class NewLibraryPresenter final : public QObject
{
    Q_OBJECT

public:
    using DrafterFactory = std::function<std::unique_ptr<NewLibraryDrafter>()>;

    NewLibraryPresenter(LibraryStore &store, std::function<QWidget *()> window, QObject *parent = nullptr);

    NewLibrarySheet *sheet() const;
    // How sheets get their drafter (the AI gateway unless a test says else).
    void setDrafterFactory(DrafterFactory factory) { m_drafters = std::move(factory); }

private:
    void present();

    LibraryStore &m_store;
    std::function<QWidget *()> m_window;
    DrafterFactory m_drafters;
    QPointer<NewLibrarySheet> m_sheet;
    bool m_scheduled = false;
};

} // namespace frondel
