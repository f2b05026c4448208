/*
 * Combines a second list of property cards with the current draft and counts the result. merge
 * takes a refined list as a replacement, so unprotected cards and tags missing from it disappear,
 * while planImport only adds to what is there. Both pair cards and tags through sameDraftName,
 * ignoring case and outer white space, and both work on copies, leaving the input lists unchanged.
 * They also tally a diff and set isNew on what they add.
 */
#include "Schema/SchemaDraft.h"

#include "Schema/SchemaProposalError.h"

namespace frondel::SchemaDraft {

namespace {

// Only a plain "s" is added, and only 1 is singular: 0 gives "0 tags" and 2 gives "2 new tags".
QString plural(int n, const char *word)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(word) + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString typeHint(FieldType type)
{
    switch (type) {
    case FieldType::MultiSelect:
        return QStringLiteral("pick any");
    case FieldType::SingleSelect:
        return QStringLiteral("pick one");
    case FieldType::Boolean:
        return QStringLiteral("yes / no");
    case FieldType::Text:
        return QStringLiteral("text");
    case FieldType::Scale:
        return QStringLiteral("1 to 5");
    }
    // The switch has no default, so a compiler can warn when a new FieldType is not handled; this
    // line is reached only for a value outside the listed cases.
    return {};
}

QString typeLabel(FieldType type)
{
    switch (type) {
    case FieldType::MultiSelect:
        return QStringLiteral("Multi-select");
    case FieldType::SingleSelect:
        return QStringLiteral("Single-select");
    case FieldType::Boolean:
        return QStringLiteral("Yes / No");
    case FieldType::Text:
        return QStringLiteral("Text");
    case FieldType::Scale:
        return QStringLiteral("Scale");
    }
    return {};
}

// The current list sets the order and the identity: a paired card keeps its id, type and settings,
// and takes only descriptions and tags from the refined one. Refined cards without a partner go to
// the end. Throws a SchemaProposalError when too much of the current list would be lost, so
// nothing is returned in that case.
Merge merge(const QList<ProposedProperty> &refined, const QList<ProposedProperty> &current)
{
    int total = 0;
    // Each card weighs one and each of its tags one more, so a card with three tags counts as 4.
    // The dropped counter uses the same weights.
    for (const ProposedProperty &card : current)
        total += 1 + int(card.tags.size());
    SchemaDiff diff;
    int dropped = 0;
    QList<ProposedProperty> result;
    QSet<QUuid> matched;

    for (ProposedProperty c : current) {
        c.isNew = false;
        const ProposedProperty *r = nullptr;
        for (const ProposedProperty &candidate : refined) {
            // A refined card is used up by its first match, so two current cards whose names are
            // equal can't both take it. This depends on the refined cards having distinct ids.
            if (!matched.contains(candidate.id) && sameDraftName(candidate.name, c.name)) {
                r = &candidate;
                break;
            }
        }
        if (!r) {
            if (c.mine) {
                result.append(c);
            } else {
                diff.removed += 1;
                // The two counters differ on purpose of use: the diff counts a lost card as one
                // removal, while dropped also counts its tags for the check at the end.
                dropped += 1 + int(c.tags.size());
            }
            continue;
        }
        matched.insert(r->id);
        // An empty refined description counts as no opinion and leaves the present text alone, as
        // does a card marked mine. The same rule is applied to tags below.
        if (!c.mine && !r->description.isEmpty() && r->description != c.description) {
            c.description = r->description;
            diff.changed += 1;
        }
        // The current type decides, not the refined one, so a suggested change of type is ignored
        // and a scalar card gains no tags.
        if (isSelect(c.type)) {
            QList<ProposedProperty::Tag> tags;
            for (ProposedProperty::Tag t : c.tags) {
                t.isNew = false;
                const ProposedProperty::Tag *u = nullptr;
                for (const ProposedProperty::Tag &candidate : r->tags) {
                    if (sameDraftName(candidate.name, t.name)) {
                        u = &candidate;
                        break;
                    }
                }
                if (u) {
                    if (!t.mine && !u->description.isEmpty() && u->description != t.description) {
                        t.description = u->description;
                        diff.changed += 1;
                    }
                    tags.append(t);
                } else if (t.mine) {
                    tags.append(t);
                } else {
                    diff.removed += 1;
                    dropped += 1;
                }
            }
            for (ProposedProperty::Tag u : r->tags) {
                // The search runs over the list being built, which already holds the tags added in
                // this loop, so a name repeated in the refined card is added once.
                const bool present = std::any_of(tags.cbegin(), tags.cend(), [&](const ProposedProperty::Tag &t) {
                    return sameDraftName(t.name, u.name);
                });
                if (present)
                    continue;
                u.isNew = true;
                tags.append(u);
                diff.added += 1;
            }
            c.tags = tags;
        }
        result.append(c);
    }

    for (ProposedProperty r : refined) {
        if (matched.contains(r.id))
            continue;
        // A refined card can be unpaired and still repeat a name, for example "mood" after "Mood"
        // has been matched. Looking in result catches that, and also a repeat of a card added
        // earlier in this loop.
        const bool present = std::any_of(result.cbegin(), result.cend(), [&](const ProposedProperty &card) {
            return sameDraftName(card.name, r.name);
        });
        if (present)
            continue;
        r.isNew = true;
        for (ProposedProperty::Tag &tag : r.tags)
            tag.isNew = true;
        diff.added += 1 + int(r.tags.size());
        result.append(r);
    }

    // Refuses a result that drops more than half of the weight. With a total of 5, dropping 3
    // throws because 5 < 6, while dropping 2 passes; exactly half, 2 of 4, passes too. An empty
    // current list skips the test.
    if (total > 0 && total < 2 * dropped)
        throw SchemaProposalError::badResponse(QString::fromLatin1(kDroppedMostReason));
    return Merge{result, diff};
}

// Starts from the current draft and reports each named incoming card as added, merged or skipped.
// A card already in the list keeps its type, description and settings; only missing tags are
// brought in.
ImportPlan planImport(const QList<ProposedProperty> &incoming, const QList<ProposedProperty> &current)
{
    ImportPlan plan;
    plan.properties = current;
    for (ProposedProperty p : incoming) {
        const QString n = p.name.trimmed();
        if (n.isEmpty())
            continue;
        if (ProposedProperty::reservedNames().contains(n.toLower())) {
            plan.cards.append({ImportPlan::Card::Kind::Skipped, n, QStringLiteral("a name the app keeps for itself")});
            continue;
        }
        // The search covers cards added earlier in this loop, so a second incoming card of the
        // same name is merged into or skipped against the first. The iterator must not be used
        // after the append below, which can move the elements.
        auto e = std::find_if(plan.properties.begin(), plan.properties.end(),
                              [&](const ProposedProperty &card) { return sameDraftName(card.name, n); });
        if (e == plan.properties.end()) {
            QString detail = typeLabel(p.type);
            if (p.isManual())
                detail += QStringLiteral(", manual");
            if (isSelect(p.type))
                detail += QStringLiteral(", ") + plural(int(p.tags.size()), "tag");
            plan.cards.append({ImportPlan::Card::Kind::Added, n, detail});
            p.isNew = true;
            for (ProposedProperty::Tag &tag : p.tags)
                tag.isNew = true;
            plan.diff.added += 1 + (isSelect(p.type) ? int(p.tags.size()) : 0);
            plan.properties.append(p);
            continue;
        }
        // Multi-select and single-select are compatible here, and the existing type wins. Any
        // other pairing falls through to the skip at the end, even when both types are equal.
        if (isSelect(e->type) && isSelect(p.type)) {
            QList<ProposedProperty::Tag> fresh;
            for (ProposedProperty::Tag tag : p.tags) {
                const bool present = std::any_of(e->tags.cbegin(), e->tags.cend(), [&](const ProposedProperty::Tag &t) {
                    return sameDraftName(t.name, tag.name);
                });
                if (!present) {
                    tag.isNew = true;
                    fresh.append(tag);
                }
            }
            if (fresh.isEmpty()) {
                plan.cards.append({ImportPlan::Card::Kind::Merged, n, QStringLiteral("already has every tag in the file")});
                continue;
            }
            QStringList names;
            for (const ProposedProperty::Tag &tag : fresh)
                names.append(tag.name);
            plan.cards.append({ImportPlan::Card::Kind::Merged, n,
                               plural(int(fresh.size()), "new tag") + QStringLiteral(": ") + names.join(QStringLiteral(", "))});
            e->tags.append(fresh);
            // A merge counts as one changed card plus one addition per tag: if Mood has Calm and
            // the file brings Calm and Tense, changed and added each grow by 1 and the line reads
            // "1 new tag: Tense".
            plan.diff.changed += 1;
            plan.diff.added += int(fresh.size());
            continue;
        }
        plan.cards.append({ImportPlan::Card::Kind::Skipped, n, QStringLiteral("already in the list as ") + typeHint(e->type)});
    }
    return plan;
}

// Uses the same isUsable filter as ProposedProperty::document, so the numbers match what would be
// saved. manual is a part of properties, not an addition to it.
Counts counts(const QList<ProposedProperty> &draft)
{
    Counts counts;
    for (const ProposedProperty &card : draft) {
        if (!card.isUsable())
            continue;
        counts.properties += 1;
        if (card.isManual())
            counts.manual += 1;
        if (isSelect(card.type))
            counts.tags += int(card.tags.size());
    }
    return counts;
}

} // namespace frondel::SchemaDraft
