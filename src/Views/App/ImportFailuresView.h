#pragma once
// The sheet that lists the files of the last import that failed, each with
// its error, and an OK button.
//
// Stateless: it shows the failures it is given. OK, and any other way of
// closing the sheet, emits dismissed() once; the window then empties the
// store's list.
//
// GUI thread only.
#include "Store/LibraryStore.h"

#include <QDialog>

class QLabel;
class QStandardItemModel;

namespace frondel {

class ImportFailuresView final : public QDialog
{
    Q_OBJECT

public:
    explicit ImportFailuresView(QWidget *parent = nullptr);

    void setFailures(const QList<LibraryStore::ImportFailure> &failures);
    const QList<LibraryStore::ImportFailure> &failures() const { return m_failures; }

    // "1 file failed to import", "2 files failed to import".
    static QString titleFor(qsizetype count);
    QString title() const;

signals:
    void dismissed();

private:
    QList<LibraryStore::ImportFailure> m_failures;
    QLabel *m_title = nullptr;
    QStandardItemModel *m_model = nullptr;
};

} // namespace frondel
