/*
 * Works out the Ask card's texts, example sentences, key hints and arrow-key steps from the values
 * passed in. Nothing is kept between calls: move takes the browsing state and returns the next
 * one, and the caller has to store it and set the returned text.
 */
#include "Views/Ask/AskCardRules.h"

#include "Models/FieldType.h"

namespace frondel::AskCardRules {

QStringList genericExamples()
{
    return {QStringLiteral("clips from this week, portrait"), QStringLiteral("the longest clips, as a table"),
            QStringLiteral("clips from last month, newest first")};
}

QStringList examples(const QList<Field> &fields, const QList<FieldOption> &tags, const QHash<qint64, int> &byTag)
{
    QStringList names;
    for (const Field &field : fields) {
        // A field without an id cannot be matched to its tags, so it is passed over like one that
        // is no select.
        if (!isSelect(field.type) || !field.id)
            continue;
        const FieldOption *top = nullptr;
        int topCount = 0;
        for (const FieldOption &tag : tags) {
            if (tag.fieldId != *field.id || !tag.id)
                continue;
            const int count = byTag.value(*tag.id, 0);
            // Starting from 0 with a strict comparison, an unused tag is never chosen and the
            // first of equals stays: counts of 3, 5, 5 give the second tag.
            if (count > topCount) {
                top = &tag;
                topCount = count;
            }
        }
        if (top)
            names.append(top->name);
    }
    if (names.isEmpty())
        return genericExamples();
    // With one name, A, the sentences are "A", "A from this week, portrait" and "A, longest first,
    // as a table".
    const QString &second = names.size() > 1 ? names[1] : names[0];
    return {names.mid(0, 3).join(QStringLiteral(", ")), second + QStringLiteral(" from this week, portrait"),
            names[0] + QStringLiteral(", longest first, as a table")};
}

bool nothingTagged(int clipCount, int describedClipCount, const QHash<qint64, int> &byTag)
{
    // A single described clip is enough to say no. An empty byTag passes the loop and counts as
    // nothing tagged.
    if (clipCount < 1 || describedClipCount != 0)
        return false;
    for (const int count : byTag) {
        if (count != 0)
            return false;
    }
    return true;
}

// Noun and verb change together: 1 gives "1 clip has", 3 gives "3 clips have".
QString nothingTaggedAdvice(int clipCount)
{
    return QStringLiteral("Nothing to ask about yet. Ask finds clips by their tags and descriptions, and none of "
                          "your ")
           + QString::number(clipCount) + QStringLiteral(" clip")
           + (clipCount == 1 ? QStringLiteral(" has") : QStringLiteral("s have")) + QStringLiteral(" them.");
}

QString tagButtonTitle(qsizetype clipCount)
{
    return QStringLiteral("Tag ") + QString::number(clipCount) + QStringLiteral(" clip")
           + (clipCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" with AI");
}

QString askingLine(const QString &draft)
{
    return QStringLiteral("Asking about \u201C") + draft.trimmed() + QStringLiteral("\u201D\u2026");
}

QList<KeyHint> keyHints(bool isAsking, bool hasSummary, bool hasShortcuts, const QString &draft)
{
    if (isAsking)
        return {{QStringLiteral("esc"), QStringLiteral("cancel")}};
    if (hasSummary)
        return {{QString(), QStringLiteral("opening in All Clips\u2026")}};
    QList<KeyHint> hints;
    if (hasShortcuts)
        hints.append({QStringLiteral("\u2191\u2193"), QStringLiteral("recent")});
    hints.append({QStringLiteral("\u21B5"), draft.isEmpty() ? QStringLiteral("ask") : QStringLiteral("ask this")});
    hints.append({QStringLiteral("esc"), draft.isEmpty() ? QStringLiteral("close") : QStringLiteral("clear")});
    return hints;
}

// With three rows and the draft "cat", Up chooses row 2; Down then reaches 3, past the end, so the
// highlight goes and "cat" returns. The next Down starts at row 0.
Move move(int step, const Browsing &browsing, const QStringList &shortcuts, bool blocked, const QString &draft)
{
    Move result;
    result.browsing = browsing;
    if (blocked || shortcuts.isEmpty())
        return result;
    result.handled = true;
    int target = 0;
    bool pastEnd = false;
    if (!browsing.highlighted) {
        // Saved only on the first step, since later drafts hold a row's text and not what the user
        // typed.
        result.browsing.typedBeforeBrowsing = draft;
        target = step <= -1 ? int(shortcuts.size()) - 1 : 0;
    } else {
        target = *browsing.highlighted + step;
        // Tested against the present list, so an index left from a longer one cannot read outside
        // it.
        pastEnd = target < 0 || target >= shortcuts.size();
    }
    if (pastEnd) {
        result.browsing.highlighted = std::nullopt;
        result.text = result.browsing.typedBeforeBrowsing.value_or(QString());
        result.browsing.typedBeforeBrowsing = std::nullopt;
    } else {
        result.browsing.highlighted = target;
        result.text = shortcuts[target];
    }
    return result;
}

} // namespace frondel::AskCardRules
