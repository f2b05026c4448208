#include "Views/Sheets/SchemaImportPresenter.h"

#include "Store/LibraryStore.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QWidget>

namespace frondel {

SchemaImportPresenter::SchemaImportPresenter(LibraryStore &store, QWidget *window)
    : QObject(window), m_store(store), m_window(window)
{
    connect(&store, &LibraryStore::schemaImportPreviewChanged, this, &SchemaImportPresenter::onPreviewChanged);
    onPreviewChanged();
}

void SchemaImportPresenter::onPreviewChanged()
{
    const auto &preview = m_store.schemaImportPreview();
    if (m_sheet && (!preview || preview->id != m_sheet->preview().id)) {
        // Gone or replaced: this sheet no longer stands for the store's
        // preview, so closing it must not clear the new one.
        SchemaImportSheet *old = m_sheet;
        m_sheet = nullptr;
        old->disconnect(this);
        old->reject();
        old->deleteLater();
    }
    if (!preview || m_sheet)
        return;
    const LibraryStore::PropertySchemaImportPreview shown = *preview;
    LibraryStore *store = &m_store;
    auto *sheet = new SchemaImportSheet(shown, [store, shown]() { store->applyPropertySchemaImport(shown); }, m_window);
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet]() {
        if (m_sheet != sheet)
            return;
        m_sheet = nullptr;
        sheet->deleteLater();
        const auto &current = m_store.schemaImportPreview();
        if (current && current->id == sheet->preview().id)
            m_store.setSchemaImportPreview(std::nullopt);
    });
    sheet->open();
}

} // namespace frondel
