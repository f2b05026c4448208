#pragma once
// FilterBuilderView: the editor of the window's filter tree: a header that
// chooses whether the top level matches all or any of its rows (with "Clear
// filters"), one row per top-level condition or group, nested groups in
// tinted boxes with their own operator and remove button, and the
// "Condition" and "Group" add buttons of every level.
//
// It keeps no copy of the tree: refresh() reads the browser's filters and
// updates the rows in place, keyed by path (it never writes). Every edit is
// one FilterTreeEdit function applied to the current predicate, after every
// row's pending text draft was taken into it, and ends in exactly one
// assignment of the browser's filters (none when nothing changed; a text
// commit that changes nothing reloads instead).
//
// GUI thread only. `store` and `browser` must outlive it.
#include "Browser/FilterTreeEdit.h"

#include <QHash>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace frondel {

class BrowserState;
class ConditionRow;
class LibraryStore;

class FilterBuilderView final : public QWidget
{
    Q_OBJECT

public:
    using Path = FilterTreeEdit::Path;

    FilterBuilderView(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);
    ~FilterBuilderView() override;

    // The edit, applied with every pending draft taken in first.
    void apply(const std::function<FilterTreeEdit::Predicate(const FilterTreeEdit::Predicate &)> &edit,
               bool reloadWhenUnchanged = false);

    // Rows and controls by path ({} is the root level); nullptr when absent.
    ConditionRow *conditionRow(const Path &path) const;
    QWidget *groupBox(const Path &path) const;
    QComboBox *operatorPicker(const Path &groupPath) const;
    QPushButton *addConditionButton(const Path &groupPath) const;
    QPushButton *addGroupButton(const Path &groupPath) const;
    QPushButton *removeGroupButton(const Path &groupPath) const;
    QPushButton *clearButton() const { return m_clear; }
    QLabel *emptyNote() const { return m_empty; }
    int conditionRowCount() const { return int(m_rows.size()); }

    // Puts the focus into the text field of the first top-level text
    // condition (Find).
    void focusTopLevelText();

signals:
    // The rows changed; the panel measures again.
    void contentChanged();

private:
    struct Level;
    void refresh(bool force = false);
    void refreshLevel(const Path &path, const FilterTreeEdit::Level &level, bool force, QSet<Path> &seenLevels,
                      QSet<Path> &seenRows);
    Level *ensureLevel(const Path &path);
    ConditionRow *ensureRow(const Path &path);
    void dropLevel(const Path &path);
    void dropRow(const Path &path);
    static void place(QVBoxLayout *layout, QWidget *widget, int index);

    LibraryStore &m_store;
    BrowserState &m_browser;
    QHash<Path, Level *> m_levels; // owned
    QHash<Path, ConditionRow *> m_rows;
    QPushButton *m_clear = nullptr;
    QLabel *m_empty = nullptr;
};

} // namespace frondel
