// LibraryStore: the properties file: export, the import preview and the
// apply.
//
// The export writes outside the library only: the chosen folder is replaced
// as a whole, so a folder at, above or inside the open library could take
// the library with it. The import is a snapshot: the preview holds the
// parsed document, and the apply checks it again against the library as it
// is then, in the same write that applies it.
#include "Store/LibraryStore.h"

#include "Browser/BrowserClient.h"
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Schema/PropertySchemaError.h"
#include "Support/Desktop.h"
#include "Support/Error.h"
#include "Support/FileSystemError.h"
#include "Support/OffThread.h"
#include "Support/Panels.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace frondel {

namespace {

// `path` with its existing part resolved (links included) and the part that
// does not exist yet appended, so it can be compared with another resolved
// path. The last component is not followed when it is a link: the export
// replaces a link rather than writing through it.
QString resolvedLocation(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QString existing = info.path();
    QStringList rest{info.fileName()};
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    for (const QString &part : rest)
        canonical = QDir::cleanPath(canonical + QLatin1Char('/') + part);
    return canonical;
}

// The preview of the file at `path` against `library`: read, parse and
// check, every failure turned into the preview's problems. Any thread.
LibraryStore::PropertySchemaImportPreview schemaImportPreviewOf(const QString &path, const Library &library)
{
    LibraryStore::PropertySchemaImportPreview preview;
    preview.fileName = QFileInfo(path).fileName();
    preview.libraryPath = Library::resolvedPath(library.rootPath());
    AppDatabase &database = *library.database();
    try {
        preview.document = PropertySchemaDocument::parse(PropertySchemaDocument::readFile(path));
        const PropertySchemaDocument &doc = *preview.document;
        preview.summary =
            database.read([&](Connection &c) { return PropertySchemaImport::resolve(doc, c).summary; });
    } catch (const PropertySchemaError &error) {
        preview.problems = error.problems();
    } catch (...) {
        preview.problems = QStringList{describe(std::current_exception())};
    }
    return preview;
}

bool isWithin(const QString &inner, const QString &outer)
{
    return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

} // namespace

void LibraryStore::setSchemaImportPreview(const std::optional<PropertySchemaImportPreview> &preview)
{
    assertGuiThread();
    if (m_schemaImportPreview == preview)
        return;
    m_schemaImportPreview = preview;
    emit schemaImportPreviewChanged();
}

void LibraryStore::exportPropertySchema(QObject *window)
{
    assertGuiThread();
    if (!m_library)
        return;
    Panels::SavePanel panel;
    panel.canCreateDirectories = true;
    panel.nameFieldValue = QStringLiteral("Frondel Properties");
    panel.prompt = QStringLiteral("Export");
    panel.message = QStringLiteral("A folder with properties.jsonc and INSTRUCTIONS.md will be created here.");
    // Beside the folder of the last properties file, not inside it.
    const std::optional<QString> last = Panels::rememberedFolder(Panels::Place::PropertySchema);
    panel.directory =
        last ? QFileInfo(*last).absolutePath() : Panels::startFolder(Panels::Place::PropertySchema);
    const QString chosen = Panels::shared().runSavePanel(panel, window);
    if (chosen.isEmpty() || !m_library)
        return;
    Panels::rememberFolder(Panels::Place::PropertySchema, chosen);
    exportPropertySchema(chosen);
}

void LibraryStore::exportPropertySchema(const QString &folderPath)
{
    assertGuiThread();
    if (!m_library)
        return;
    const QString title = QStringLiteral("Couldn't Export Properties");
    try {
        const QString libraryRoot = resolvedLocation(m_library->rootPath());
        const QString target = resolvedLocation(folderPath);
        if (isWithin(target, libraryRoot) || isWithin(libraryRoot, target)) {
            throw Error(QStringLiteral("“%1” is the open library's folder, or lies inside it or around it. Choose a "
                                       "folder outside the library.")
                            .arg(folderPath));
        }
        const PropertySchemaDocument doc =
            m_library->database()->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); });
        const QString written = doc.write(folderPath, QFileInfo(m_library->rootPath()).fileName());
        Desktop::shared().revealInFileManager(written);
    } catch (...) {
        setPresentedError(AppError::make(title, describe(std::current_exception())));
    }
}

void LibraryStore::chooseAndPreviewPropertySchemaImport(QObject *window)
{
    assertGuiThread();
    if (!m_library)
        return;
    Panels::OpenPanel panel;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    panel.allowedFileTypes = QStringList{QStringLiteral("jsonc"), QStringLiteral("json")};
    panel.prompt = QStringLiteral("Import");
    panel.message = QStringLiteral("Choose a properties.jsonc file. You'll see what changes before anything is applied.");
    panel.directory = Panels::startFolder(Panels::Place::PropertySchema);
    const QStringList chosen = Panels::shared().runOpenPanel(panel, window);
    if (chosen.isEmpty() || !m_library)
        return;
    Panels::rememberFolder(Panels::Place::PropertySchema, QFileInfo(chosen.constFirst()).absolutePath());
    startPropertySchemaImportPreview(chosen.constFirst());
}

std::optional<LibraryStore::PropertySchemaImportPreview>
LibraryStore::previewPropertySchemaImport(const QString &path) const
{
    assertGuiThread();
    if (!m_library)
        return std::nullopt;
    return schemaImportPreviewOf(path, *m_library);
}

void LibraryStore::startPropertySchemaImportPreview(const QString &path)
{
    assertGuiThread();
    if (!m_library || (m_schemaImportReading && m_schemaImportReading->applying))
        return;
    const quint64 generation = ++m_schemaImportGeneration;
    setSchemaImportReading(PropertySchemaImportReading{generation, QFileInfo(path).fileName()});
    const Library library = *m_library;
    const std::shared_ptr<AppDatabase> database = library.database();
    runOffThread<PropertySchemaImportPreview>(
        workPool(), this, [path, library]() { return schemaImportPreviewOf(path, library); },
        [this, generation, database](Result<PropertySchemaImportPreview> result) {
            if (!m_schemaImportReading || m_schemaImportReading->generation != generation)
                return; // cancelled, or another file was picked since
            setSchemaImportReading(std::nullopt);
            // Checked against a library that is no longer the open one.
            if (!m_library || m_library->database() != database)
                return;
            try {
                setSchemaImportPreview(std::move(result).get());
            } catch (...) {
                // schemaImportPreviewOf() turns every failure into problems.
                Q_ASSERT(false);
            }
        });
}

void LibraryStore::cancelPropertySchemaImportPreview()
{
    assertGuiThread();
    if (m_schemaImportReading && m_schemaImportReading->applying)
        return;
    setSchemaImportReading(std::nullopt);
}

void LibraryStore::setSchemaImportReading(const std::optional<PropertySchemaImportReading> &reading)
{
    if (m_schemaImportReading == reading)
        return;
    m_schemaImportReading = reading;
    emit schemaImportReadingChanged();
}

void LibraryStore::applyPropertySchemaImport(const PropertySchemaImportPreview &preview)
{
    assertGuiThread();
    if (!m_library || !preview.document || (m_schemaImportReading && m_schemaImportReading->applying))
        return;
    // The file's ids were checked against that library's rows: here they
    // could name other properties and tags, which the merges and deletes
    // would take.
    if (preview.libraryPath != Library::resolvedPath(m_library->rootPath())) {
        setPresentedError(AppError::make(
            QStringLiteral("Couldn't Import Properties"),
            QStringLiteral(u"\u201C%1\u201D was read for another library. Import the file again to see what it "
                           u"would change in this one.")
                .arg(preview.fileName)));
        return;
    }
    const quint64 generation = ++m_schemaImportGeneration;
    setSchemaImportReading(PropertySchemaImportReading{generation, preview.fileName, true});
    const std::shared_ptr<AppDatabase> database = m_library->database();
    // The write holds its own copy: the preview may be cleared meanwhile.
    database->asyncWrite<PropertySchemaImport::Summary>(
        this, [doc = *preview.document](Connection &c) { return PropertySchemaImport::apply(doc, c); },
        [this, generation, database](Result<PropertySchemaImport::Summary> result) {
            if (m_schemaImportReading && m_schemaImportReading->generation == generation)
                setSchemaImportReading(std::nullopt);
            // Applied to a library that is no longer the open one: nothing
            // of it is shown.
            if (!m_library || m_library->database() != database)
                return;
            PropertySchemaImport::Summary summary;
            try {
                summary = std::move(result).get();
            } catch (...) {
                // The write was rolled back whole.
                setPresentedError(
                    AppError::make(QStringLiteral("Couldn't Import Properties"), describe(std::current_exception())));
                return;
            }
            republishAfterSchemaImport(summary);
            // Freeing the changes of a few hundred thousand tags would hold
            // the GUI thread for tens of milliseconds.
            letGoOn(workPool(), std::move(summary),
                    [](const PropertySchemaImport::Summary &changes) { return changes.properties.isEmpty(); });
        });
}

void LibraryStore::republishAfterSchemaImport(const PropertySchemaImport::Summary &summary)
{
    forEachLiveBrowser([&](BrowserClient &browser) {
        const SidebarSelection row = browser.sidebarSelection();
        switch (row.kind()) {
        case SidebarSelection::Kind::Tag:
            if (summary.removedOptionIDs.contains(row.tagId())) {
                const std::optional<qint64> into = summary.removedOptionIDs.value(row.tagId());
                browser.setSidebarSelection(into ? SidebarSelection::tag(*into) : SidebarSelection::shelf(Shelf::Library));
            }
            break;
        case SidebarSelection::Kind::BoolValue:
        case SidebarSelection::Kind::ScaleAtLeast:
            if (summary.removedPropertyIDs.contains(row.fieldId()))
                browser.setSidebarSelection(SidebarSelection::shelf(Shelf::Library));
            break;
        case SidebarSelection::Kind::Shelf:
        case SidebarSelection::Kind::View:
            break;
        }
    });
    // An import may bring hundreds of thousands of tags: the catalog is
    // read off the GUI thread, and the rest follows once it is in place.
    reloadCatalogInBackground([this]() {
        reloadClipCounts();
        forEachLiveBrowser([](BrowserClient &browser) { browser.reloadCounts(); });
        pruneLivePredicates();
        scheduleFuzzyRebuild();
        reload();
    });
}

} // namespace frondel
