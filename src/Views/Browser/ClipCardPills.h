#pragma once
// Which tags and values of a clip a grid card shows as pills, and how they
// read. The inputs are plain values handed down by the store and the
// window's browser state; nothing here reads the library.
//
// Any thread (pure functions over values).
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/ClipValues.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <optional>

namespace frondel {

// One pill of a card: a tag (its id) or a property value (the property's id
// negated, no colour).
struct TagPill
{
    qint64 id = 0;
    QString name;
    std::optional<QColor> color; // none: the default pill background

    friend bool operator==(const TagPill &a, const TagPill &b)
    {
        return a.id == b.id && a.name == b.name && a.color == b.color;
    }
    friend bool operator!=(const TagPill &a, const TagPill &b) { return !(a == b); }
};

// What the store knows about the library's properties and tags, as the
// cards need it.
struct ClipCardCatalog
{
    QHash<qint64, FieldOption> tagsByID;
    // "Property: Tag" for tags outside the loose Tags property.
    QHash<qint64, QString> tagDisplayNamesByID;
    QList<Field> fields; // in sidebar order
    // The property whose value is drawn as the card's rating badge.
    std::optional<Field> primaryScaleField;
};

namespace ClipCardPills {

// The pills of one clip: its tags whose property is shown, sorted by name
// (by code point of the NFC form, case-sensitive, stable), then one pill per
// shown yes/no, text or scale property that holds a value, in property order
// (the primary scale property is the rating badge instead).
QList<TagPill> pills(const QList<qint64> &tagIDs, const ClipValues &values,
                     const ClipCardCatalog &catalog, const QSet<qint64> &shownFieldIDs);

// A value as a pill writes it: "Yes"/"No"; a text trimmed and cut to 27
// characters and "…" when longer than 28; a scale value as "<n>/5".
QString valueText(const PropertyValue &value);

// Orders two texts by Unicode code point (not by UTF-16 unit); <0, 0, >0.
int compareCodePoints(QStringView a, QStringView b);

} // namespace ClipCardPills
} // namespace frondel

Q_DECLARE_METATYPE(frondel::TagPill)
