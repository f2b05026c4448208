#pragma once
// TagSearchField: the search-or-add field under a tag block's chips, and
// the dropdown of suggestions that opens beneath it (in the block's column,
// so it pushes what follows down). It searches the property's tags not yet
// on every clip; a pick adds the tag through the target, a name no tag has
// can be created. It writes only through the target's addTag.
//
// Keys: Return submits (and is consumed, so it never reaches a dialog's
// default button); Escape empties the field, drops its focus and closes
// the dropdown (and goes no further). The dropdown is open while the field
// has the focus; losing the focus closes it unless the pointer is inside
// it, so a click on a row lands first.
//
// GUI thread only.
#include "Models/FieldOption.h"
#include "Store/PropertyTarget.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace frondel {

class TagSearchField final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShownSuggestions = 8;

    explicit TagSearchField(QWidget *parent = nullptr);

    // The property's tags (store order), the target and the property id the
    // tags are added under. Refreshes the dropdown; never writes.
    void setContext(const QList<FieldOption> &fieldTags, const PropertyTarget &target, qint64 fieldId);

    // The search text with spaces and tabs trimmed from both ends.
    static QString query(const QString &search);
    // Untaken tags (not on every clip) whose name contains the query,
    // ignoring case; all untaken ones for an empty query.
    static QList<FieldOption> suggestions(const QList<FieldOption> &fieldTags, const QSet<qint64> &assigned,
                                          const QString &query);
    // The first tag (taken or not) named the query, ignoring case.
    static std::optional<FieldOption> exactMatch(const QList<FieldOption> &fieldTags, const QString &query);

    QLineEdit *lineEdit() const { return m_line; }
    QWidget *dropdown() const { return m_dropdown; }
    bool showsDropdown() const { return m_showsDropdown; }
    // The texts of the dropdown's rows, top to bottom (a divider as "---").
    QStringList dropdownTexts() const;
    // The row button offering `name` (or the create row for "Create “…”").
    QPushButton *row(const QString &text) const;

    // Return in the field.
    void submit();
    // The create row.
    void create();
    // A row's pick.
    void pick(const FieldOption &tag);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setShowsDropdown(bool shows);
    void rebuildDropdown();
    void afterAdd();

    QList<FieldOption> m_fieldTags;
    PropertyTarget m_target;
    qint64 m_fieldId = -1;
    bool m_showsDropdown = false;
    bool m_pointerInDropdown = false;

    QLineEdit *m_line = nullptr;
    QWidget *m_dropdown = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QStringList m_shownTexts;
};

} // namespace frondel
