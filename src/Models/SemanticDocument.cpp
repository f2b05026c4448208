/*
 * Turns one clip's fields into search text in two ways: a map with one text per search target, and
 * a single string for the sentence model. Both are worked out afresh from the members and change
 * nothing. They treat blanks differently: the map falls back to the file name and keeps the
 * description untrimmed, while the single string trims both and has no fallback.
 */
#include "Models/SemanticDocument.h"

namespace frondel {

QMap<FilterNode::TextTarget, QString> SemanticDocument::textsByTarget() const
{
    using Target = FilterNode::TextTarget;
    QMap<Target, QString> texts;

    const QString trimmedName = name.trimmed();
    const QString nameText = trimmedName.isEmpty() ? filename : trimmedName;
    texts.insert(Target::name(), nameText);
    texts.insert(Target::description(), description);

    // Only empty members are left out of the prose: a description of spaces
    // stays in it even though it yields no description target.
    QStringList prose;
    if (!nameText.isEmpty())
        prose.append(nameText);
    if (!description.isEmpty())
        prose.append(description);
    for (const QString &highlight : highlightNames) {
        const QString trimmed = highlight.trimmed();
        if (!trimmed.isEmpty())
            prose.append(trimmed);
    }
    texts.insert(Target::prose(), prose.join(QStringLiteral(". ")));

    for (const Property &property : properties) {
        if (property.isText && property.fieldId)
            texts.insert(Target::field(*property.fieldId), property.values.join(QLatin1Char(' ')));
    }

    // Blank texts are inserted above and dropped here, so one test covers every target. erase()
    // already returns the next entry, so the iterator advances only when nothing was erased.
    for (auto it = texts.begin(); it != texts.end();) {
        if (it.value().trimmed().isEmpty())
            it = texts.erase(it);
        else
            ++it;
    }
    return texts;
}

QString SemanticDocument::embeddingText() const
{
    QStringList parts;
    const QString trimmedName = name.trimmed();
    if (!trimmedName.isEmpty())
        parts.append(trimmedName);
    const QString trimmedDescription = description.trimmed();
    if (!trimmedDescription.isEmpty())
        parts.append(trimmedDescription);
    QStringList highlights;
    for (const QString &highlight : highlightNames) {
        const QString trimmed = highlight.trimmed();
        if (!trimmed.isEmpty())
            highlights.append(trimmed);
    }
    // Name "Run", no description and highlights "a" and " b " give "Run. Highlights: a; b".
    if (!highlights.isEmpty())
        parts.append(QStringLiteral("Highlights: ") + highlights.join(QStringLiteral("; ")));
    return parts.join(QStringLiteral(". "));
}

} // namespace frondel
