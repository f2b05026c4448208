#pragma once
// SchemaImportPresenter: shows SchemaImportSheet over a window while the
// store's schemaImportPreview is set, with the store's apply as its import
// action, and clears the preview when the sheet closes, however it closes.
// A new preview (a new file picked) replaces a sheet already shown.
//
// Before that, while the store's schemaImportReading is set (the file is
// read and checked off the GUI thread), it shows SchemaImportProgressSheet;
// cancelling that sheet cancels the reading, and the preview sheet takes
// its place when the reading lands. After "Import" the same sheet shows
// while the store applies the file off the GUI thread, until it lands.
//
// The properties manager makes one beside its Export and Import buttons;
// the window must outlive it (it is the window's child).
//
// GUI thread only.
#include <QObject>
#include <QPointer>

class QWidget;

namespace frondel {

class LibraryStore;
class SchemaImportProgressSheet;
class SchemaImportSheet;

class SchemaImportPresenter final : public QObject
{
    Q_OBJECT

public:
    // `window`: the window the sheet is shown over; it also owns the
    // presenter.
    SchemaImportPresenter(LibraryStore &store, QWidget *window);

    // The sheet on screen, or nullptr.
    SchemaImportSheet *sheet() const { return m_sheet; }
    // The progress sheet on screen, or nullptr.
    SchemaImportProgressSheet *progressSheet() const;

private:
    void onPreviewChanged();
    void onReadingChanged();

    LibraryStore &m_store;
    QWidget *m_window;
    QPointer<SchemaImportSheet> m_sheet;
    QPointer<SchemaImportProgressSheet> m_progress;
};

} // namespace frondel
