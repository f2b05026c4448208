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
#include "Models/Field.h"
#include "Models/Shelf.h"
#include "Models/ViewState.h"
#include "Support/Scheduler.h"

#include <QList>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <utility>

namespace frondel {

struct LibraryPrefs;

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

// A column of the table as menus list it: its id and its title.
struct TableColumnEntry
{
    QString id;
    QString title;
    friend bool operator==(const TableColumnEntry &, const TableColumnEntry &) = default;
};

class TableColumnState final : public QObject
{
    Q_OBJECT

public:
    // The built-in columns that can be hidden, in the table's order ("name"
    // is not among them: it is always shown).
    static const QList<TableColumnEntry> &fixed();
    // The columns whose text can wrap: "name", "description", then every
    // text, single- and multi-select property of `fields` in their order.
    static QList<TableColumnEntry> wrappable(const QList<Field> &fields);
    // "field-<id>" of a property (0 for one without an id).
    static QString fieldColumnID(const Field &field);
    static QString fieldColumnID(qint64 fieldId);
    // The ids the table knows for these properties: fixed() in order, "name",
    // then one per property.
    static QStringList knownIDsFor(const QList<Field> &fields);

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

    // Every column id the table can show; filled by the table when it
    // adopts the state. Visibility changes are looked for among these.
    const QStringList &knownIDs() const { return m_knownIDs; }
    void setKnownIDs(QStringList ids) { m_knownIDs = std::move(ids); }

    // The load-once step every user of a shelf's state runs first (browser
    // view, table, columns menu): a shelf's state not yet loaded takes the
    // shelf's look from `prefs` (the default look when it has none) and is
    // loaded from then on. A saved view's state is loaded when made.
    void loadOnce(const LibraryPrefs &prefs);
    // Back to not loaded with the default columns and no wrapping, a pending
    // save dropped: the library changed, so the next library's look is taken
    // at the next loadOnce() and ids of the old one's properties go. Raises
    // the revision, so the users of the state load it again.
    void unload();

    // The table's own change (a column moved, resized or hidden there):
    // stored and saved; the revision rises only when the visibility of a
    // known column changed. An equal customization does nothing.
    void set(const TableColumnCustomization &customization);
    // Shows (true) or hides these columns, recording each as visible or
    // hidden (never automatic); always raises the revision and saves.
    void setVisible(const QStringList &ids, bool visible);
    // Turns wrapping of one column on or off; a loaded shelf's state stores
    // its wrapped set at once.
    void setWraps(const QString &id, bool wraps);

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
    QStringList m_knownIDs;
};

} // namespace frondel
