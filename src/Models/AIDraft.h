#pragma once
// AIDraft: what the tagging service proposes for one clip: a name, a
// description, picked tags, yes/no, text and scale values, and highlights.
// The tagging job parses it from the model's answer and writes it onto the
// clip with ClipQuery::write; it never reaches the database as a draft.
//
// JSON form: earlier versions stored drafts as JSON text in the clip's
// `aiDraft` column, so the form below is fixed:
//   {"name": text or null (may be missing), "description": likewise,
//    "tags": [{"fieldId": int, "name": text}, …],
//    "bools": [id, true/false, id, …], "texts": [id, text, …],
//    "ints": [id, int, …]            (maps keyed by 64-bit integers are flat
//                                     arrays of alternating key and value),
//    "highlights": [{"title": text, "start": seconds, "end": seconds}, …],
//    "createdAt": seconds since 2001-01-01 00:00:00 UTC}
// Every key but "name" and "description" is required; unknown keys are
// ignored. (The library upgrade that applies stored drafts keeps its own
// copy of this reader, so changes here never alter that upgrade.)
//
// A plain value; any thread.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace frondel {

struct AIDraft
{
    struct TagPick
    {
        qint64 fieldId = 0;
        QString name; // exactly as the library spells the tag
        friend bool operator==(const TagPick &, const TagPick &) = default;
        // A hidden friend, so it never hides the global qHash overloads
        // inside namespace frondel.
        friend size_t qHash(const TagPick &pick, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, pick.fieldId, pick.name);
        }
    };

    struct HighlightPick
    {
        QString title; // may be empty
        double start = 0; // seconds from the start of the clip
        double end = 0;
        friend bool operator==(const HighlightPick &, const HighlightPick &) = default;
    };

    std::optional<QString> name;
    std::optional<QString> description;
    QList<TagPick> tags;
    QMap<qint64, bool> bools; // property id → value
    QMap<qint64, QString> texts;
    QMap<qint64, qint64> ints;
    QList<HighlightPick> highlights;
    QDateTime createdAt = QDateTime::currentDateTimeUtc(); // a new draft is made now

    // Equal over all eight fields, createdAt included.
    friend bool operator==(const AIDraft &, const AIDraft &) = default;

    // Compact JSON text of the form above.
    QByteArray toJson() const;
    // Reads the form above; nullopt when the text is not such a draft (not
    // JSON, a required key missing, a value of the wrong type, an odd-length
    // map array). createdAt keeps millisecond precision.
    static std::optional<AIDraft> fromJson(const QByteArray &json);

    // 2001-01-01 00:00:00 UTC, the zero of createdAt's number.
    static QDateTime referenceDate();
};

} // namespace frondel
