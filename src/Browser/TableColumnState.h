#pragma once
// TableColumnState: the columns of the clip table for one shelf or one saved
// view: which columns show, in which order and at which widths (the
// customization), and which columns wrap their text.
//
// A browser window owns one state per shelf, made with the window, and one
// per saved view it entered. A shelf's state stores itself into that shelf's
// look in the library's preferences (AppSettings::update): the wrapped set
// at once, the columns 0.8 s after the last change, and only once it has
// been loaded (taken in from the stored look). A saved view's state never
// stores itself: its columns reach the database only through the browser's
// view state when the view is saved or updated.
//
// The customization is kept as our own small value; `json` is its text in a
// look's `columns` field, which nothing else reads inside.
//
// Ownership: a QObject owned by its browser state. GUI thread only.
#include "Models/Shelf.h"
#include "Models/ViewState.h"
#include "Support/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace frondel {

// The user's column choices of the clip table, keyed by column id. A column
// without a visibility entry is automatic (shown); `order` lists the ids in
// the user's order (empty: the table's own order); `widths` are points.
struct TableColumnCustomization
{
    enum class Visibility { Automatic, Visible, Hidden };

    QHash<QString, Visibility> visibility; // never holds Automatic
    QStringList order;
    QHash<QString, double> widths;

    Visibility visibilityOf(const QString &id) const { return visibility.value(id, Visibility::Automatic); }
    void setVisibility(const QString &id, Visibility value);
    bool isShown(const QString &id) const { return visibilityOf(id) != Visibility::Hidden; }

    // Compact JSON text: {"order":[…],"visibility":{id:"visible"|"hidden"},
    // "widths":{id:number}}.
    QString toJsonText() const;
    // Nothing for a text that is not such an object.
    static std::optional<TableColumnCustomization> fromJsonText(const QString &text);

    friend bool operator==(const TableColumnCustomization &a, const TableColumnCustomization &b)
    {
        return a.visibility == b.visibility && a.order == b.order && a.widths == b.widths;
    }
    friend bool operator!=(const TableColumnCustomization &a, const TableColumnCustomization &b) { return !(a == b); }
};

class TableColumnState final : public QObject
{
    Q_OBJECT

public:
    // The columns the Library shelf hides until the user shows them.
    static inline const QStringList kLibraryHiddenColumns{QStringLiteral("status"), QStringLiteral("aiStatus")};
    // How long after the last column change a shelf's columns are stored.
    static constexpr std::chrono::milliseconds kSaveDelay{800};

    // A shelf's state, or a saved view's state for none.
    explicit TableColumnState(std::optional<Shelf> shelf, QObject *parent = nullptr);

    const std::optional<Shelf> &shelf() const { return m_shelf; }
    const TableColumnCustomization &customization() const { return m_customization; }
    const QSet<QString> &wrapped() const { return m_wrapped; }

    // Raised whenever the column choice changed so that the table and the
    // menus must read it again.
    int menuRevision() const { return m_menuRevision; }
    void raiseMenuRevision();

    // True once the stored look was taken in; nothing is saved before.
    bool isLoaded() const { return m_loaded; }
    void setLoaded(bool loaded) { m_loaded = loaded; }

    // An empty customization; for the Library shelf with "status" and
    // "aiStatus" hidden.
    TableColumnCustomization defaults() const;
    // The customization's text for a look, or none when it equals the
    // defaults.
    std::optional<QString> json() const;

    // Adopts a stored look: its columns (the defaults when absent or
    // unreadable) and its wrapped set. Stores nothing, raises nothing.
    void take(const ViewState &look);
    // Back to the default columns and no wrapping. A shelf's state stores
    // the empty wrapped set at once and its columns after the save delay.
    void reset();

signals:
    void menuRevisionChanged();

private:
    // The shelf's look in the preferences with its wrapped set replaced.
    void storeWrapped();
    // Stores a snapshot of `json` into the shelf's look after kSaveDelay;
    // each call replaces the pending one. Nothing for a view's state or
    // before loading.
    void scheduleSave();

    // Set once at construction.
    const std::optional<Shelf> m_shelf;

    // GUI thread only.
    TableColumnCustomization m_customization;
    QSet<QString> m_wrapped;
    int m_menuRevision = 0;
    bool m_loaded = false;
    Scheduler::Handle m_save;
};

} // namespace frondel
