/*
 * Builds the list of pills for a clip from its tag ids and field values. Tags are looked up in the
 * catalog, filtered by the shown fields and sorted by name; pills for the other shown fields
 * follow in catalog order, with their text from valueText(). Sorting goes by code point, so the
 * order does not depend on the locale.
 */
#include "Views/Browser/ClipCardPills.h"

#include "Support/TagPalette.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace frondel::ClipCardPills {

namespace {

constexpr int kMaxTextCharacters = 28;

// The first `count` user-perceived characters of `text` (a character is a
// grapheme cluster, so an accent or an emoji sequence is never split).
QString leadingCharacters(const QString &text, int count, bool *cut)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        // The last boundary reached, so text shorter than `count` is returned whole.
        end = next;
        ++seen;
    }
    *cut = end < text.size();
    return text.left(end);
}

int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace

// Comparing UTF-16 units would put U+1F600, stored as D83D DE00, before U+FF01; by code point it
// comes after. When one text is the start of the other, the shorter comes first.
int compareCodePoints(QStringView a, QStringView b)
{
    // The code point at `i`, stepping over a surrogate pair.
    const auto next = [](QStringView text, qsizetype &i) -> char32_t {
        const QChar c = text[i++];
        if (c.isHighSurrogate() && i < text.size() && text[i].isLowSurrogate())
            return QChar::surrogateToUcs4(c, text[i++]);
        return c.unicode();
    };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = next(a, i);
        const char32_t y = next(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QString valueText(const PropertyValue &value)
{
    switch (value.kind()) {
    case PropertyValue::Kind::Bool:
        return value.boolValue() ? QStringLiteral("Yes") : QStringLiteral("No");
    case PropertyValue::Kind::Text: {
        const QString trimmed = value.textValue().trimmed();
        if (characterCount(trimmed) <= kMaxTextCharacters)
            return trimmed;
        bool cut = false;
        // 27 characters and the ellipsis make up the limit of 28.
        return leadingCharacters(trimmed, kMaxTextCharacters - 1, &cut) + QStringLiteral("…");
    }
    case PropertyValue::Kind::Int:
        return QStringLiteral("%1/5").arg(value.intValue());
    }
    return QString();
}

QList<TagPill> pills(const QList<qint64> &tagIDs, const ClipValues &values,
                     const ClipCardCatalog &catalog, const QSet<qint64> &shownFieldIDs)
{
    struct Sorted
    {
        TagPill pill;
        QString key; // NFC form of the name
    };
    QList<Sorted> tags;
    tags.reserve(tagIDs.size());
    for (const qint64 tagID : tagIDs) {
        // Ids missing from the catalog and tags of fields that are not shown are dropped.
        const auto it = catalog.tagsByID.constFind(tagID);
        if (it == catalog.tagsByID.constEnd() || !it->id || !shownFieldIDs.contains(it->fieldId))
            continue;
        const auto display = catalog.tagDisplayNamesByID.constFind(*it->id);
        TagPill pill{*it->id, display != catalog.tagDisplayNamesByID.constEnd() ? *display : it->name,
                     TagPalette::color(it->colorHex)};
        // Composed form makes "é" sort alike whether stored as one code point or two; the pill
        // keeps its own spelling. It must be taken before the pill is moved from.
        QString key = pill.name.normalized(QString::NormalizationForm_C);
        tags.append({std::move(pill), std::move(key)});
    }
    // Stable, so tags with equal keys keep the order of `tagIDs`.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const Sorted &a, const Sorted &b) { return compareCodePoints(a.key, b.key) < 0; });

    QList<TagPill> result;
    result.reserve(tags.size());
    for (Sorted &tag : tags)
        result.append(std::move(tag.pill));

    const bool hasPrimary = catalog.primaryScaleField && catalog.primaryScaleField->id;
    const qint64 primaryID = hasPrimary ? *catalog.primaryScaleField->id : 0;
    // Select fields and the primary scale field get no pill here, nor does a field without a value
    // for this clip.
    for (const Field &field : catalog.fields) {
        if (!field.id || !shownFieldIDs.contains(*field.id) || isSelect(field.type)
            || (hasPrimary && *field.id == primaryID))
            continue;
        const auto value = values.constFind(*field.id);
        if (value == values.constEnd())
            continue;
        // The negated id keeps field pills apart from tag pills: field 7 gives -7, tag 7 gives 7.
        result.append(TagPill{-*field.id, field.name + QStringLiteral(": ") + valueText(*value), std::nullopt});
    }
    return result;
}

} // namespace frondel::ClipCardPills
