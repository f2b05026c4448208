#pragma once
// SchemaImportProgressSheet: shown while a picked properties file is read
// and checked on the thread pool, or applied there after "Import", so a
// file of hundreds of thousands of tags leaves the window responsive and
// says what it is doing. A busy bar (the work has no steps worth
// counting), the file's name, what is being done and, while reading,
// "Cancel"; the preview sheet takes its place when the check lands.
//
// A 620-wide window-modal dialog, opened with open(). While reading,
// Cancel or Escape rejects it and the presenter then drops the reading; an
// apply can't be stopped halfway, so then the sheet stays until the
// presenter closes it. GUI thread only.
#include <QDialog>
#include <QString>

namespace frondel {

class SchemaImportProgressSheet final : public QDialog
{
    Q_OBJECT

public:
    // `applying`: the sheet stands for an apply rather than a check.
    SchemaImportProgressSheet(quint64 generation, const QString &fileName, bool applying, QWidget *parent = nullptr);

    // The reading this sheet stands for (LibraryStore::PropertySchemaImportReading).
    quint64 generation() const { return m_generation; }
    bool isApplying() const { return m_applying; }

    // Refused while applying; the presenter closes the sheet with done().
    void reject() override;

private:
    const quint64 m_generation;
    const bool m_applying;
};

} // namespace frondel
