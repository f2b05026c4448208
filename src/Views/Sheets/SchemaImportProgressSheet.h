#pragma once
// SchemaImportProgressSheet: shown while a picked properties file is read
// and checked on the thread pool, so a file of hundreds of thousands of
// tags leaves the window responsive and says what it is doing. A busy bar
// (the work has no steps worth counting), the file's name and "Cancel";
// the preview sheet takes its place when the check lands.
//
// A 620-wide window-modal dialog, opened with open(). Cancel or Escape
// rejects it; the presenter then drops the reading. GUI thread only.
#include <QDialog>
#include <QString>

namespace frondel {

class SchemaImportProgressSheet final : public QDialog
{
    Q_OBJECT

public:
    SchemaImportProgressSheet(quint64 generation, const QString &fileName, QWidget *parent = nullptr);

    // The reading this sheet stands for (LibraryStore::PropertySchemaImportReading).
    quint64 generation() const { return m_generation; }

private:
    const quint64 m_generation;
};

} // namespace frondel
