#include "Browser/ClipSort.h"

#include "Browser/ClipRow.h"
#include "Browser/TableColumnState.h"

#include <QCollator>

namespace frondel {

namespace {

using Kind = ClipSortKey::Kind;

template <typename T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The localized comparison that ignores letter case.
int compareText(const QString &a, const QString &b)
{
    // QCollator is reentrant but not thread-safe, so each thread keeps its own, built at its first
    // comparison and reused after that.
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // Only the sign of the collator's result has a meaning; threeWay cuts it to -1, 0 or 1, which
    // compare can negate without overflow.
    const int result = collator.compare(a, b);
    return threeWay(result, 0);
}

// A row with no value, or with one of another kind, ranks as 0, level with a stored 0.
qint64 scaleOf(const ClipRow &row, qint64 field)
{
    const auto value = row.values.constFind(field);
    return value != row.values.cend() && value->kind() == PropertyValue::Kind::Int ? value->intValue() : 0;
}

// Not set ranks 0, no 1 and yes 2, so "not set" stays apart from "no" and comes first in forward
// order.
int boolRank(const ClipRow &row, qint64 field)
{
    const auto value = row.values.constFind(field);
    if (value == row.values.cend() || value->kind() != PropertyValue::Kind::Bool)
        return 0;
    return value->boolValue() ? 2 : 1;
}

QString textOf(const ClipRow &row, qint64 field)
{
    const auto value = row.values.constFind(field);
    return value != row.values.cend() && value->kind() == PropertyValue::Kind::Text ? value->textValue() : QString();
}

// Falls back to the import date when the capture date is unknown. Both are members of the clip, so
// the reference lives as long as the clip does.
const QDateTime &createdOf(const MediaItem &clip) { return clip.capturedAt ? *clip.capturedAt : clip.importedAt; }

// One unknown side makes the product 0: 1920 × 1080 ranks as 2073600, 1920 with no height as 0.
qint64 pixelsOf(const MediaItem &clip) { return clip.width.value_or(0) * clip.height.value_or(0); }

} // namespace

std::optional<ClipSort> ClipSort::forColumn(const QString &columnID, const QList<Field> &fields)
{
    static const QList<std::pair<QString, Kind>> kBuiltIn{
        {QStringLiteral("name"), Kind::Name},         {QStringLiteral("duration"), Kind::Duration},
        {QStringLiteral("dimensions"), Kind::Pixels}, {QStringLiteral("created"), Kind::Created},
        {QStringLiteral("imported"), Kind::Imported}, {QStringLiteral("size"), Kind::Size},
    };
    for (const auto &[id, kind] : kBuiltIn) {
        if (id == columnID)
            return ClipSort{ClipSortKey::of(kind), true};
    }
    for (const Field &field : fields) {
        if (TableColumnState::fieldColumnID(field) != columnID)
            continue;
        // Property keys are built from the id, so a property without one has to borrow the name
        // key.
        if (!field.id)
            return ClipSort{ClipSortKey::of(Kind::Name), true};
        switch (field.type) {
        case FieldType::Boolean:
            return ClipSort{ClipSortKey::boolean(*field.id), true};
        case FieldType::Text:
            return ClipSort{ClipSortKey::text(*field.id), true};
        case FieldType::Scale:
            return ClipSort{ClipSortKey::scale(*field.id), true};
        case FieldType::SingleSelect:
        case FieldType::MultiSelect:
            return ClipSort{ClipSortKey::tags(*field.id), true};
        }
    }
    return std::nullopt;
}

std::optional<QString> ClipSort::columnFor(const ClipSortKey &key, const QList<Field> &fields)
{
    // Several columns can share the name key, since a property without an id takes it too; the
    // first match in the order of knownIDsFor wins.
    for (const QString &id : TableColumnState::knownIDsFor(fields)) {
        if (const std::optional<ClipSort> sort = forColumn(id, fields); sort && sort->key == key)
            return id;
    }
    return std::nullopt;
}

std::optional<ClipSort> ClipSort::fromOrder(const ClipSortOrder &order)
{
    if (order.key.kind() == Kind::Relevance)
        return std::nullopt;
    return ClipSort{order.key, order.ascending};
}

int ClipSort::compare(const ClipRow &a, const ClipRow &b) const
{
    const MediaItem &x = a.entry.clip;
    const MediaItem &y = b.entry.clip;
    const qint64 field = key.fieldId();
    int result = 0;
    switch (key.kind()) {
    case Kind::Scale:
        result = threeWay(scaleOf(a, field), scaleOf(b, field));
        break;
    case Kind::Bool:
        result = threeWay(boolRank(a, field), boolRank(b, field));
        break;
    case Kind::Text:
        result = compareText(textOf(a, field), textOf(b, field));
        break;
    case Kind::Tags:
        // Compares the joined tag names as one text; a row with no tags in this property gives an
        // empty string.
        result = compareText(a.tagsByField.value(field), b.tagsByField.value(field));
        break;
    case Kind::Imported:
    // A row carries no relevance score, so relevance compares by import date.
    case Kind::Relevance:
        result = threeWay(x.importedAt, y.importedAt);
        break;
    case Kind::Created:
        result = threeWay(createdOf(x), createdOf(y));
        break;
    case Kind::Name:
        result = compareText(a.displayName(), b.displayName());
        break;
    case Kind::Duration:
        result = threeWay(x.durationSeconds.value_or(0), y.durationSeconds.value_or(0));
        break;
    case Kind::Size:
        result = threeWay(x.fileSize, y.fileSize);
        break;
    case Kind::Pixels:
        result = threeWay(pixelsOf(x), pixelsOf(y));
        break;
    // Rows tie under this key in either direction.
    case Kind::PrimaryScale:
        result = 0;
        break;
    }
    // Reversing also moves the missing values: a Bool column runs not set, no, yes forward, and
    // yes, no, not set in reverse.
    return forward ? result : -result;
}

} // namespace frondel
