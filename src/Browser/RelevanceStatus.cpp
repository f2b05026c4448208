/*
 * Words the footer by precedence: a running search comes first, then meaning search being off,
 * then the count with a phrase for each text query. A meaning query adds at most one note to the
 * count, on the model's progress or on clips without a description. shows() needs only the tree,
 * while sentence() and spins() judge the same Inputs, so the text and the indicator agree when
 * given the same values.
 */
#include "Browser/RelevanceStatus.h"

#include <QStringList>

namespace frondel::RelevanceStatus {

namespace {

QList<FilterNode::TextQuery> queries(const std::optional<FilterNode> &tree)
{
    return tree ? tree->textQueries() : QList<FilterNode::TextQuery>();
}

// The phrase starts with a space and ends with an opening quotation mark; sentence() puts the
// target's label before it and the query's text and closing mark after it.
QString modePhrase(FilterNode::TextMode mode)
{
    switch (mode) {
    case FilterNode::TextMode::Fuzzy:
        return QStringLiteral(u" roughly matching \u201C");
    case FilterNode::TextMode::Meaning:
        return QStringLiteral(u" about \u201C");
    case FilterNode::TextMode::Includes:
        return QStringLiteral(u" including \u201C");
    }
    return QString();
}

} // namespace

bool shows(const std::optional<FilterNode> &tree) { return !queries(tree).isEmpty(); }

QString targetLabel(const FilterNode::TextTarget &target, const QList<Field> &fields)
{
    switch (target.kind()) {
    case FilterNode::TextTarget::Kind::Prose:
        return QStringLiteral("text");
    case FilterNode::TextTarget::Kind::Name:
        return QStringLiteral("name");
    case FilterNode::TextTarget::Kind::Description:
        return QStringLiteral("description");
    case FilterNode::TextTarget::Kind::Field:
        break;
    }
    // A field without an id cannot be the target and is passed over.
    for (const Field &field : fields) {
        if (field.id && *field.id == target.fieldId())
            return field.name;
    }
    return QStringLiteral("property");
}

QString sentence(const Inputs &in)
{
    using Kind = EmbeddingIndexer::Status::Kind;
    const QList<FilterNode::TextQuery> all = queries(in.tree);
    if (in.isSearching) {
        // The first meaning query alone is named; without one the wording stays general.
        for (const FilterNode::TextQuery &query : all) {
            if (query.mode == FilterNode::TextMode::Meaning)
                return QStringLiteral(u"Looking for clips about \u201C") + query.text + QStringLiteral(u"\u201D\u2026");
        }
        return QStringLiteral(u"Matching\u2026");
    }
    const bool meaning = in.tree && in.tree->hasMeaning();
    // The message is followed directly by another sentence, so it has to bring its own full stop.
    if (meaning && in.status.kind == Kind::Unavailable)
        return QStringLiteral(u"Meaning search is off \u2014 ") + in.status.message +
               QStringLiteral(" Conditions by meaning match nothing.");

    QStringList phrases;
    for (const FilterNode::TextQuery &query : all)
        phrases.append(targetLabel(query.target, in.fields) + modePhrase(query.mode) + query.text +
                       QStringLiteral(u"\u201D"));
    // Two queries and a count of 3 could read: 3 clips with name including “cat” and text about
    // “rain”. The tree should be one that shows() accepts, as without a query nothing would follow
    // "with".
    QString summary = QString::number(in.count) + (in.count == 1 ? QStringLiteral(" clip") : QStringLiteral(" clips")) +
                      QStringLiteral(" with ") + phrases.join(QStringLiteral(" and "));
    if (!meaning)
        return summary;
    // Returning here keeps the note on missing descriptions back until the model has finished
    // loading and reading.
    switch (in.status.kind) {
    case Kind::Preparing:
        return summary + QStringLiteral(u" \u00B7 loading the model\u2026");
    case Kind::Indexing:
        return summary + QStringLiteral(u" \u00B7 reading descriptions ") + QString::number(in.status.done) +
               QStringLiteral(" of ") + QString::number(in.status.total) + QStringLiteral(u"\u2026");
    default:
        break;
    }
    if (in.withoutProse >= 1)
        summary += QStringLiteral(u" \u00B7 ") + QString::number(in.withoutProse) +
                   (in.withoutProse == 1 ? QStringLiteral(" clip has") : QStringLiteral(" clips have")) +
                   QStringLiteral(" no description to match");
    return summary;
}

bool spins(const Inputs &in)
{
    using Kind = EmbeddingIndexer::Status::Kind;
    if (in.isSearching)
        return true;
    // The model's work does not spin the indicator when no condition depends on meaning.
    const bool meaning = in.tree && in.tree->hasMeaning();
    return meaning && (in.status.kind == Kind::Preparing || in.status.kind == Kind::Indexing);
}

} // namespace frondel::RelevanceStatus
