/*
 * Feeds one ClipGridModel from the library store and the browser state and repeats a push when its
 * source signals a change. Data flows one way, into the model. A change of row or library only
 * marks the next list as new; the list itself arrives with itemsChanged, and pushEntries() uses up
 * the mark.
 */
#include "Views/Browser/BrowserGridBinder.h"

#include "Browser/BrowserState.h"
#include "Library/Library.h"
#include "Store/LibraryStore.h"
#include "Browser/TableColumnState.h"
#include "Views/Browser/ClipGridModel.h"

namespace frondel {

BrowserGridBinder::BrowserGridBinder(LibraryStore &store, BrowserState &browser, ClipGridModel &model,
                                     QObject *parent)
    : QObject(parent), m_store(store), m_browser(browser), m_model(model)
{
    connect(&m_browser, &BrowserState::itemsChanged, this, &BrowserGridBinder::pushEntries);
    // The model takes the three maps in one call, so a change to one of them pushes all three.
    connect(&m_browser, &BrowserState::tagIDsByItemChanged, this, &BrowserGridBinder::pushItemValues);
    connect(&m_browser, &BrowserState::valuesByItemChanged, this, &BrowserGridBinder::pushItemValues);
    connect(&m_browser, &BrowserState::ratingByItemChanged, this, &BrowserGridBinder::pushItemValues);
    connect(&m_browser, &BrowserState::selectedItemIDsChanged, this,
            [this]() { m_model.setSelectedItemIDs(m_browser.selectedItemIDs()); });
    connect(&m_browser, &BrowserState::sidebarSelectionChanged, this, [this]() {
        m_nextListIsNew = true;
        // The new row may use another column state, so the connection moves before the columns are
        // read.
        watchColumns();
        pushShownColumns();
    });
    connect(&m_store, &LibraryStore::libraryChanged, this, [this]() {
        m_nextListIsNew = true;
        pushLibraryRoot();
    });
    connect(&m_store, &LibraryStore::catalogChanged, this, [this]() {
        pushCatalog();
        pushShownColumns();
    });
    connect(&m_store, &LibraryStore::thumbnailEpochChanged, this,
            [this]() { m_model.setThumbnailEpoch(m_store.thumbnailEpoch()); });

    // The values before the list, so the first rows paint complete.
    pushLibraryRoot();
    m_model.setThumbnailEpoch(m_store.thumbnailEpoch());
    pushCatalog();
    watchColumns();
    pushShownColumns();
    pushItemValues();
    m_model.setSelectedItemIDs(m_browser.selectedItemIDs());
    pushEntries();
}

void BrowserGridBinder::pushEntries()
{
    // After entering another row the first list resets the model; later lists for the same row go
    // in as updates, until the row or library changes again.
    if (m_nextListIsNew) {
        m_nextListIsNew = false;
        m_model.resetEntries(m_browser.items());
    } else {
        m_model.updateEntries(m_browser.items());
    }
}

void BrowserGridBinder::pushItemValues()
{
    // The maps are shared with the browser state, not copied.
    m_model.setItemValues(m_browser.tagIDsByItem(), m_browser.valuesByItem(), m_browser.ratingByItem());
}

void BrowserGridBinder::pushCatalog()
{
    ClipCardCatalog catalog;
    catalog.tagsByID = m_store.tagsByID();
    catalog.tagDisplayNamesByID = m_store.tagDisplayNamesByID();
    catalog.fields = m_store.fields();
    catalog.primaryScaleField = m_store.primaryScaleField();
    m_model.setCatalog(std::move(catalog));
}

void BrowserGridBinder::pushShownColumns()
{
    // The first user of a shelf's columns loads them from the library.
    m_browser.tableColumns().loadOnce(m_store.prefs());
    const TableColumnCustomization &columns = m_browser.tableColumns().customization();
    QSet<qint64> shown;
    for (const Field &field : m_store.fields()) {
        // A field without an id is skipped. One with id 7 is looked up under the column key
        // "field-7".
        if (field.id && columns.isShown(QStringLiteral("field-") + QString::number(*field.id)))
            shown.insert(*field.id);
    }
    m_model.setShownColumns(std::move(shown), columns.isShown(QStringLiteral("description")));
}

void BrowserGridBinder::pushLibraryRoot()
{
    const Library *library = m_store.library();
    // Without a library the model gets a null string as its root.
    m_model.setLibraryRoot(library ? library->rootPath() : QString());
}

void BrowserGridBinder::watchColumns()
{
    // Drops the connection to the column state watched before; otherwise its changes would keep
    // triggering pushes, and returning to it would connect it twice. On the first call there is
    // nothing to drop.
    disconnect(m_columnsConnection);
    m_columnsConnection = connect(&m_browser.tableColumns(), &TableColumnState::menuRevisionChanged, this,
                                  &BrowserGridBinder::pushShownColumns);
}

} // namespace frondel
