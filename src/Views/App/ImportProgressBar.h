#pragma once
// The strip that shows the long job of the store's job slot (an import, a
// metadata rebuild, an export, an audio merge) over the bottom of every
// browser window: its kind and count while it runs, with Cancel; a one-line
// result when it finished; "Cancelled at n/m" when it was cancelled.
//
// Stateless: it shows the progress it is given and reports the Cancel press
// through cancelClicked(); the window decides what Cancel does.
//
// GUI thread only.
#include "Store/LibraryStore.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace frondel {

class ImportProgressBar final : public QWidget
{
    Q_OBJECT

public:
    enum class Form { Running, Finished, Cancelled };

    explicit ImportProgressBar(QWidget *parent = nullptr);

    void setProgress(const LibraryStore::ImportProgress &progress);
    const LibraryStore::ImportProgress &progress() const { return m_progress; }

    // Which of the three forms a progress is shown in: cancelled whatever the
    // counts, else running while done < total, else finished.
    static Form formOf(const LibraryStore::ImportProgress &progress);
    // The text of the form: "Importing 3/10", "Cancelled at 3/10",
    // "Imported 7 · 2 dup · 1 skipped", …
    static QString textOf(const LibraryStore::ImportProgress &progress);

    Form form() const { return formOf(m_progress); }
    QString text() const;

signals:
    void cancelClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    LibraryStore::ImportProgress m_progress;
    QLabel *m_icon = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace frondel
