#pragma once
// SchemaImportSheet: the preview of a properties-file import, shown before
// anything is written. One of two faces:
//  - changes: the summary property by property and tag by tag, with count
//    pills, the warning about assignments and values the deletes remove,
//    and "Cancel" / "Import" ("OK" when the file matches the library, which
//    imports nothing);
//  - problems: every problem of the file with its location, "Copy Problems"
//    (the list, one per line, to the clipboard, e.g. for the AI agent that
//    edited the file) and "Close".
// The sheet only calls `onImport` (the presenter passes the store's apply)
// and closes; it writes nothing itself.
//
// The list is a model and a painting delegate (SchemaImportList.h), so a
// file of hundreds of thousands of tags opens as fast as a small one.
//
// A 620-wide window-modal dialog, opened with open(). GUI thread only.
#include "Store/LibraryStore.h"

#include <QColor>
#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
#include <functional>
#include <utility>

namespace frondel {

class SchemaImportListView;

class SchemaImportSheet final : public QDialog
{
    Q_OBJECT

public:
    using Preview = LibraryStore::PropertySchemaImportPreview;
    static constexpr int kWidth = 620;
    static constexpr int kMaxListHeight = 460;

    SchemaImportSheet(Preview preview, std::function<void()> onImport, QWidget *parent = nullptr);

    const Preview &preview() const { return m_preview; }
    // Whether the changes face shows (the check produced a summary).
    bool showsChanges() const { return m_preview.summary.has_value(); }
    // Every property unchanged and no tag change listed.
    bool matchesLibrary() const;

    // The header's pills: "+<n> new" green, "<n> changed" orange, "−<n>
    // removed" red, each only when its count is above 0.
    static QList<std::pair<QString, QColor>> countPills(const PropertySchemaImport::Summary &summary);
    // "<n> tag assignment(s) or value(s) will be removed by the deletes."
    static QString lostWarning(qint64 count);
    // "<n> problem(s). Nothing was changed. Fix the file and import it again."
    static QString problemCount(qsizetype count);
    // "<n> tag unchanged" / "<n> tags unchanged".
    static QString unchangedText(int count);
    // A tag row's detail: "→ <survivor>" or "from <property>", then its notes
    // without "description"; empty when there is neither.
    static QString optionDetail(const PropertySchemaImport::OptionChange &option);
    // A problem split into its location (empty when none) and its message.
    static std::pair<QString, QString> splitProblem(const QString &problem);
    // What "Copy Problems" puts on the clipboard.
    QString problemsText() const;

    // The list of changes or problems; nullptr when the file matches the
    // library. Its model holds one row per card part, tag change or problem.
    SchemaImportListView *list() const { return m_list; }

    // The parts both import sheets (this one and the progress sheet) are
    // made of: the headline title, and the bottom row: `leading` (or none),
    // a flexible space, "Cancel" (Escape) when `hasCancel`, then `primary`
    // (or none) as the default button. The row names the buttons "cancel"
    // and "primary"; the caller connects `leading` and `primary`.
    static QLabel *titleLabel(const QString &text);
    static QHBoxLayout *buttonRow(QDialog &sheet, QPushButton *leading, bool hasCancel, QPushButton *primary);

    // "Copy Problems": the clipboard gets the problems; the sheet stays.
    void copyProblems();
    // The primary button: imports unless the file matches, then closes.
    void accept() override;

private:
    void buildChanges();
    void buildProblems();

    const Preview m_preview;
    const std::function<void()> m_onImport;
    SchemaImportListView *m_list = nullptr;
};

} // namespace frondel
