#pragma once
// Small rules shared by the store's editing sources (tags, saved views,
// properties and values, clips): how names and texts are trimmed, how an id
// list becomes a bound SQL list, whether a property can hold tags, and how
// an operation puts its own message on whatever failed inside its write.
// Internal to those sources; nothing else includes it.
#include "Database/Connection.h"
#include "Query/SqlFragment.h"
#include "Models/FieldType.h"
#include "Support/Error.h"
#include "Support/NameText.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace frondel {
class LibraryStore;
class ValueWriteQueue;
} // namespace frondel

namespace frondel::editing {

// The most clips an action writes on the GUI thread itself; an action on
// more writes them with writeManyInBackground().
inline constexpr qsizetype kMostWrittenInline = 200;

// The write of an action on many clips, off the GUI thread: `body` (pure: it
// runs on a pool thread) is one transaction on the open library's writer,
// after every write `queue` was given before it and before any write the
// store makes later (the queue runs its waiting writes first), and a close
// finishes it before the database closes. When it lands in the library
// still open: `republish` after a commit, else the AppError titled
// `failureTitle`; in another library, nothing. Returns at once. Call on the
// GUI thread with a library open.
void writeManyInBackground(LibraryStore &store, ValueWriteQueue &queue, const QString &failureTitle,
                           std::function<void(Connection &)> body, std::function<void()> republish);

// A clip id that can name a file (its thumbnail): exactly a UUID, never
// "..", since the command-line tool writes the same database.
inline bool isRecordId(const QString &id)
{
    return id.size() == 36 && !QUuid::fromString(id).isNull();
}

// Names of clips, tags, properties and saved views lose spaces and tabs at
// both ends; line breaks are not trimmed (NameText, shared with the views).
inline QString trimmedName(const QString &name)
{
    return NameText::trimmed(name);
}

// Descriptions and text values lose white space and line breaks at both ends.
inline QString trimmedText(const QString &text)
{
    return text.trimmed();
}

// The ids in ascending order, so the statements a set produces are always
// the same text with the same bindings.
inline QStringList sortedIds(const QSet<QString> &ids)
{
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The ids as the values of a bound list (SqlFragment::bindList), strings
// in ascending order so a set always gives the same statement.
inline QVariantList idValues(const QSet<QString> &ids)
{
    QVariantList values;
    for (const QString &id : sortedIds(ids))
        values.append(id);
    return values;
}

inline QVariantList idValues(const QList<qint64> &ids)
{
    QVariantList values;
    for (const qint64 id : ids)
        values.append(id);
    return values;
}

// `prefix` followed by the ids as one parenthesised bound list (folded into
// a JSON array past SQLite's parameter limit). The prefix must hold no "?"
// of its own: build such statements with SqlFragment::bind().
template <typename Ids>
SqlFragment withIdList(const QString &prefix, const Ids &ids)
{
    SqlFragment fragment(prefix);
    fragment.bindList(idValues(ids));
    return fragment;
}

// True when the property exists and holds values (yes/no, text, scale)
// rather than tags: no list, filter or panel shows a tag placed there, so
// tags are never moved into one. A property that does not exist is no such
// property (the write that names it fails on its own).
inline bool holdsValuesOnly(Connection &c, qint64 fieldId)
{
    const std::optional<QString> type = c.scalarText(QStringLiteral("SELECT type FROM field WHERE id = ?"), fieldId);
    if (!type)
        return false;
    const std::optional<FieldType> kind = fromRaw<FieldType>(*type);
    return kind && !isSelect(*kind);
}

// Runs `body`; anything it throws comes out as an Error whose description is
// `message` (the cause stays as the detail). For operations whose alert
// names what probably went wrong rather than the database's wording.
template <typename Body>
void withMessage(const QString &message, Body &&body)
{
    try {
        body();
    } catch (...) {
        throw Error(message, describe(std::current_exception()));
    }
}

// The write bodies of addTag() and removeTag(), for a caller that writes
// them inside a transaction of its own (the bulk edit sheet's Apply). Any
// thread, on the writer it is given. `name` is already trimmed; absent
// `fieldId`: the loose Tags property, made when missing.
void attachTag(Connection &c, const QString &name, std::optional<qint64> fieldId, const QSet<QString> &clipIDs);
void detachTag(Connection &c, qint64 tagId, const QSet<QString> &clipIDs);

} // namespace frondel::editing
