#pragma once
// ConditionValues: the value rules of the condition rows, apart from their
// widgets: the items of each value picker, keeping a date range in order,
// the chosen tags of a tag condition as chips and the tags each tag menu
// offers, and the glyph a scale property's values are drawn with.
//
// Pure apart from the catalog lists handed in; any thread.
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/FilterNode.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace frondel::ConditionValues {

// Picker items, in the order shown.
const QList<QPair<QString, FilterNode::TagMode>> &tagModes();
const QList<QPair<QString, BoolFilterState>> &boolStates();
const QList<QPair<QString, FilterNode::ScaleOp>> &scaleOps();
const QList<QPair<QString, MediaItem::Orientation>> &orientations();
const QList<QPair<QString, FilterNode::DateOp>> &dateOps();
const QList<QPair<QString, FilterNode::MatchOp>> &matchOps();
const QList<QPair<QString, ClipStatus>> &statuses();
const QList<QPair<QString, FilterNode::AIStatusFilter>> &aiStatuses();
const QList<QPair<QString, FilterNode::TextMode>> &textModes();

// A date picked in the From field: `to` moves up to it when earlier.
FilterNode withFrom(const FilterNode::Date &date, const QDateTime &from);
// A date picked in the To field: `from` moves down to it when later.
FilterNode withTo(const FilterNode::Date &date, const QDateTime &to);

// Whether the mode lists tags (chips and the add menu show).
bool listsTags(FilterNode::TagMode mode);
// The chips: the chosen ids in ascending order.
QList<qint64> chipIDs(const QSet<qint64> &ids);
// The tags of a property, in the catalog's order; none without a property.
QList<FieldOption> fieldTags(const QList<FieldOption> &tags, std::optional<qint64> fieldId);
// What a tag menu lists: the property's tags not chosen yet, the menu's own
// tag (`current`) kept; a tag without an id always.
QList<FieldOption> menuTags(const QList<FieldOption> &fieldTags, const QSet<qint64> &ids,
                            std::optional<qint64> current);
// The ids after picking `picked` in the menu of `current` (a chip swaps its
// tag, the add menu adds).
QSet<qint64> picking(const QSet<qint64> &ids, std::optional<qint64> current, qint64 picked);
// Whether the add menu shows: fewer ids chosen than the property has tags.
bool showsAddMenu(const QList<FieldOption> &fieldTags, const QSet<qint64> &ids);
// The add menu's label.
QString addMenuTitle(const QSet<qint64> &ids);

// The glyph one step of a scale property is drawn with ("★", "♥", "●"), or
// nothing for the other shapes and for a property that is gone.
std::optional<QString> scaleGlyph(const QList<Field> &fields, qint64 fieldId);
// The value picker's title of `value`: the glyph repeated, else the number.
QString scaleValueTitle(const std::optional<QString> &glyph, int value);

} // namespace frondel::ConditionValues
