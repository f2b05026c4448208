#pragma once
// PropertyDraft: the pending edits of one or more clips (name, description,
// tags to attach and detach, yes/no, text and scale values to set or
// clear), collected by an editor and written together by apply() when the
// user confirms. A draft that is dropped changes nothing; apply() leaves
// the pending values as they were (the owner discards the draft).
//
// The clip page's edit session makes one for its clip (with the page's
// entry); the bulk edit sheet makes one for the selected clips (no entry).
//
// Published fields announce their changes; setters emit only on a change.
// GUI thread only.
#include "Models/LibraryEntry.h"
#include "Models/PropertyValue.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace frondel {

class LibraryStore;

class PropertyDraft final : public QObject
{
    Q_OBJECT

public:
    // A pending value change: give the property this value on every clip,
    // or remove its value from every clip. A set never equals a clear.
    class ScalarEdit
    {
    public:
        // A clear; exists so containers can hold edits.
        ScalarEdit() = default;
        static ScalarEdit set(PropertyValue value) { return ScalarEdit(std::move(value)); }
        static ScalarEdit clear() { return ScalarEdit(std::nullopt); }

        bool isClear() const { return !m_value; }
        // The payload of a set; none for a clear.
        const std::optional<PropertyValue> &value() const { return m_value; }

        friend bool operator==(const ScalarEdit &, const ScalarEdit &) = default;

    private:
        explicit ScalarEdit(std::optional<PropertyValue> value) : m_value(std::move(value)) {}
        std::optional<PropertyValue> m_value;
    };

    PropertyDraft(QSet<QString> itemIDs, std::optional<LibraryEntry> entry, QObject *parent = nullptr);
    ~PropertyDraft() override;

    // Fixed for the draft's life.
    const QSet<QString> &itemIDs() const { return m_itemIDs; }
    const std::optional<LibraryEntry> &entry() const { return m_entry; }

    const QSet<qint64> &addedTagIDs() const { return m_addedTagIDs; }
    void setAddedTagIDs(const QSet<qint64> &ids);
    const QSet<qint64> &removedTagIDs() const { return m_removedTagIDs; }
    void setRemovedTagIDs(const QSet<qint64> &ids);
    const QHash<qint64, ScalarEdit> &scalars() const { return m_scalars; }
    void setScalars(const QHash<qint64, ScalarEdit> &scalars);
    // Absent: leave the clips' descriptions (names) as they are.
    const std::optional<QString> &description() const { return m_description; }
    void setDescription(const std::optional<QString> &description);
    const std::optional<QString> &name() const { return m_name; }
    void setName(const std::optional<QString> &name);

    bool hasChanges() const;

    // Writes the pending edits through the store, in this order: removed
    // tags, added tags, values, then description and name clip by clip (each
    // clip compared with its own current text). Tags and properties that no
    // longer exist are skipped. Each store operation reports its own failure
    // and the rest still run. The windows are republished at the end only
    // when a value, a name or a description was part of the draft (the tag
    // operations republish on their own). Nothing at all without changes.
    // aboutToApply() is emitted first, so editors holding typed text that
    // is not saved yet put it into the draft before anything is written.
    void apply(LibraryStore &store) const;

    // apply() for many clips without holding the GUI thread: the same edits,
    // resolved against the store's catalog now (tags and properties that no
    // longer exist are skipped, a select property's value too), written
    // off it as one transaction in turn with the store's value writes
    // (LibraryStore::applyDraftWrite(), which republishes once when it
    // lands and reports each step's failure as apply() would). Returns at
    // once; `landed` runs on the GUI thread once it has landed. Nothing at
    // all without changes. aboutToApply() is emitted first, as by apply().
    void applyInBackground(LibraryStore &store, std::function<void()> landed = {}) const;

signals:
    // Emitted by apply() before it reads the pending edits; a receiver may
    // still edit the draft.
    void aboutToApply();
    void addedTagIDsChanged();
    void removedTagIDsChanged();
    void scalarsChanged();
    void descriptionChanged();
    void nameChanged();

private:
    const QSet<QString> m_itemIDs;
    const std::optional<LibraryEntry> m_entry;
    QSet<qint64> m_addedTagIDs;
    QSet<qint64> m_removedTagIDs;
    QHash<qint64, ScalarEdit> m_scalars;
    std::optional<QString> m_description;
    std::optional<QString> m_name;
};

} // namespace frondel
