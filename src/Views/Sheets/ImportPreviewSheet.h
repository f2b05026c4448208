#pragma once
// ImportPreviewSheet: what a properties file or another library would bring
// into the New Library sheet's draft, shown before anything changes. With a
// plan: one row per incoming property marked NEW, MERGED or SKIPPED, the
// counts, "Cancel" and the confirming button (the preview's verb, or "OK"
// when nothing would change). Without one: the problems, "Copy Problems"
// and "OK".
//
// The sheet only calls `onApply` (at most once) and closes. A 560-wide
// window-modal dialog, opened with open(). GUI thread only.
#include "Views/Sheets/NewLibraryModel.h"

#include <QDialog>
#include <functional>

namespace frondel {

class ImportPreviewSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 560;

    ImportPreviewSheet(NewLibraryModel::ImportPreview preview, std::function<void()> onApply, QWidget *parent = nullptr);

    const NewLibraryModel::ImportPreview &preview() const { return m_preview; }
    // Whether applying changes anything (else the button reads "OK").
    bool changesSomething() const;
    // "<n> problem(s). Nothing was changed. Fix the file and try again."
    static QString problemCount(qsizetype count);
    // The problems, one per line, as "Copy Problems" puts them.
    QString problemsText() const;

    void accept() override;

private:
    void buildPlan();
    void buildProblems();

    const NewLibraryModel::ImportPreview m_preview;
    std::function<void()> m_onApply;
};

} // namespace frondel
