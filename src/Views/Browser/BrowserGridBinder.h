#pragma once
// BrowserGridBinder: keeps a ClipGridModel equal to what a browser state
// and its store publish: the listed clips, their tags, values and ratings,
// the selection, the catalog of properties and tags, the columns shown in
// the current row ("description" and "field-<property id>"), the library
// folder and the thumbnail epoch. Each input is handed over when its own
// Changed() signal says so.
//
// A list from another row or another library replaces the model's rows in
// one reset; the same row listed again is handed over as an update, so
// only the rows that differ are announced.
//
// GUI thread only. The store, state and model are borrowed and must
// outlive the binder.
#include <QMetaObject>
#include <QObject>

namespace frondel {

class BrowserState;
class ClipGridModel;
class LibraryStore;

class BrowserGridBinder final : public QObject
{
    Q_OBJECT

public:
    BrowserGridBinder(LibraryStore &store, BrowserState &browser, ClipGridModel &model, QObject *parent = nullptr);

private:
    void pushEntries();
    void pushItemValues();
    void pushCatalog();
    void pushShownColumns();
    void pushLibraryRoot();
    // Follows the column state of the current row.
    void watchColumns();

    LibraryStore &m_store;
    BrowserState &m_browser;
    ClipGridModel &m_model;
    // The next list is a new one (another row or library): reset.
    bool m_nextListIsNew = true;
    QMetaObject::Connection m_columnsConnection;
};

} // namespace frondel
