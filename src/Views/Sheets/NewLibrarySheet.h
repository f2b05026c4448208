#pragma once
// NewLibrarySheet: the sheet that makes a new library in an empty folder.
// A form pane (folder, what the library will hold, examples and start
// links) that widens into two panes once there is a draft: the description
// and the draft property cards with the refine bar. The footer follows the
// drafting phase; a toast floats over the bottom.
//
// All state and behaviour live in NewLibraryModel; the sheet draws it and
// forwards the user's actions. Window-modal, opened with open(); it closes
// itself when the model asks (cancel, create, "Open This Library").
//
// GUI thread only.
#include "Store/LibraryStore.h"
#include "Views/Sheets/ImportPreviewSheet.h"
#include "Views/Sheets/NewLibraryModel.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class QWidget;

namespace frondel {

class ProposedPropertyRow;

class NewLibrarySheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kNarrowWidth = 560;
    static constexpr int kWideWidth = 940;
    static constexpr int kFormWidth = 290;
    static constexpr int kListMinHeight = 280;
    static constexpr int kListMaxHeight = 520;
    static constexpr int kWidenMs = 280;

    NewLibrarySheet(LibraryStore &store, LibraryStore::NewLibraryRequest request,
                    std::unique_ptr<NewLibraryDrafter> drafter, QWidget *parent = nullptr);
    ~NewLibrarySheet() override;

    NewLibraryModel &model() { return *m_model; }
    const LibraryStore::NewLibraryRequest &request() const { return m_request; }
    // The width the sheet is at, or is animating to.
    int targetWidth() const;
    ProposedPropertyRow *row(const QUuid &cardID) const { return m_rows.value(cardID); }
    ImportPreviewSheet *importPreviewSheet() const { return m_previewSheet; }

    // Esc and the Cancel buttons.
    void reject() override;

private:
    void buildForm(QWidget *pane);
    void buildDraftPane(QWidget *pane);
    void refreshState();
    void rebuildList();
    void rebuildFooter();
    void placeToast();
    void showPreviewIfNeeded();
    void showCreationErrorIfNeeded();
    void setWide(bool wide);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    LibraryStore::NewLibraryRequest m_request;
    std::unique_ptr<NewLibraryModel> m_model;

    QWidget *m_formPane = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_draftPane = nullptr;
    QLabel *m_folderPath = nullptr;
    QPushButton *m_folderButton = nullptr;
    QLabel *m_folderCaption = nullptr;
    QPlainTextEdit *m_about = nullptr;
    QLabel *m_aboutPlaceholder = nullptr;
    QLabel *m_aboutCount = nullptr;
    QWidget *m_narrowExtras = nullptr;

    QPlainTextEdit *m_description = nullptr;
    QLabel *m_descriptionPlaceholder = nullptr;
    QToolButton *m_fileMenu = nullptr;
    QWidget *m_failedBox = nullptr;
    QLabel *m_failedText = nullptr;
    QScrollArea *m_list = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QWidget *m_status = nullptr;
    QWidget *m_refineBar = nullptr;
    QLineEdit *m_refineField = nullptr;
    QPushButton *m_refineButton = nullptr;
    QWidget *m_messageLine = nullptr;
    QLabel *m_refineHint = nullptr;

    QWidget *m_footer = nullptr;
    QLabel *m_toast = nullptr;

    QHash<QUuid, ProposedPropertyRow *> m_rows;
    QPointer<ImportPreviewSheet> m_previewSheet;
    bool m_alertShowing = false;
    bool m_wide = false;
    int m_listPhase = -1;
    int m_targetWidth = kNarrowWidth;
};

} // namespace frondel
