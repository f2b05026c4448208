// LibraryStore: saved view operations.
//
// A saved view is a named filter tree with the look a window had when it
// was saved. None of these writes reloads a window's clips: only the row
// changes that deleteView() causes do.
#include "Store/LibraryStore.h"

#include "Browser/BrowserClient.h"
#include "Store/LibraryStoreEditing.h"
#include "Models/DecodingError.h"
#include "Support/Scheduler.h"

namespace frondel {

namespace {

// The stored text of a window's filter: NULL for no filter. A tree that
// would not read back as itself (an invalid date, nesting past what a read
// accepts) cannot be stored faithfully; it is refused rather than saved as
// no filter or as a different one.
std::optional<QString> storedFilter(const ActiveFilters &filters)
{
    if (!filters.predicate)
        return std::nullopt;
    const std::optional<QString> text = SavedView::encodePredicate(filters.predicate);
    QString reason;
    try {
        if (text && FilterNode::fromJsonText(text->toUtf8()) == *filters.predicate)
            return text;
        reason = QStringLiteral("it doesn't read back unchanged.");
    } catch (const DecodingError &e) {
        reason = e.description();
    }
    throw Error(QStringLiteral("The filter can't be stored: %1").arg(reason));
}

} // namespace

std::optional<SavedView> LibraryStore::createView(const QString &name, const ActiveFilters &filters,
                                                  const std::optional<ViewState> &look)
{
    assertGuiThread();
    const QString trimmed = editing::trimmedName(name);
    if (!m_library || trimmed.isEmpty())
        return std::nullopt;
    SavedView view;
    view.name = trimmed;
    view.createdAt = Scheduler::shared().now().toUTC();
    if (look)
        view.setViewState(*look);
    const bool written = performWrite(
        QStringLiteral("Couldn't Save View"),
        [&](Connection &c) {
            view.predicate = storedFilter(filters);
            view.insert(c);
        },
        [&]() { reloadCatalogAndCounts(); });
    if (!written)
        return std::nullopt;
    return view;
}

void LibraryStore::updateView(const SavedView &view, const ActiveFilters &filters, const std::optional<ViewState> &look)
{
    assertGuiThread();
    if (!m_library)
        return;
    SavedView updated = view;
    if (look)
        updated.setViewState(*look);
    performWrite(
        QStringLiteral("Couldn't Update View"),
        [&](Connection &c) {
            updated.predicate = storedFilter(filters);
            updated.update(c); // a view deleted meanwhile changes no row and throws
        },
        [&]() { reloadCatalogAndCounts(); });
}

void LibraryStore::renameView(const SavedView &view, const QString &name)
{
    assertGuiThread();
    const QString trimmed = editing::trimmedName(name);
    if (!m_library || trimmed.isEmpty() || trimmed == view.name)
        return;
    SavedView renamed = view;
    renamed.name = trimmed;
    performWrite(
        QStringLiteral("Couldn't Rename View"), [&](Connection &c) { renamed.update(c); },
        [&]() { reloadCatalogAndCounts(); });
}

void LibraryStore::deleteView(const SavedView &view)
{
    assertGuiThread();
    if (!m_library || !view.id)
        return;
    const qint64 id = *view.id;
    performWrite(
        QStringLiteral("Couldn't Delete View"), [&](Connection &c) { SavedView::deleteOne(c, id); },
        [&]() {
            const SidebarSelection row = SidebarSelection::view(id);
            // One window at a time: moving a window off the view runs its
            // selection observer (store the row, close the page, enter the
            // shelf, reload) before the next is looked at.
            forEachLiveBrowser([&](BrowserClient &browser) {
                browser.removeRowState(row);
                browser.removeViewColumns(id);
                if (browser.sidebarSelection() == row)
                    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::Library));
            });
            reloadCatalogAndCounts();
        });
}

} // namespace frondel
