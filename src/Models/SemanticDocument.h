#pragma once
// SemanticDocument: the searchable texts of one clip (its name, file name,
// description, property values and highlight names), as one read of the
// database saw them. Every text search reads these documents, never clip
// rows: the fuzzy word index indexes textsByTarget(), the embedding indexer
// embeds textsByTarget() with embeddingText() in place of the prose text.
//
// A plain value; pure functions; any thread.
#include "Models/FilterNode.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace frondel {

struct SemanticDocument
{
    // One property that has a value on the clip.
    struct Property
    {
        QString name;
        QString description; // the property's guidance text, not the clip's
        // Tag names (NOCASE order); "yes"/"no"; the text as stored; "3 of 5".
        QStringList values;
        std::optional<qint64> fieldId;
        bool isText = false; // only the value of a text property is searched as text

        friend bool operator==(const Property &a, const Property &b)
        {
            return a.name == b.name && a.description == b.description && a.values == b.values &&
                   a.fieldId == b.fieldId && a.isText == b.isText;
        }
        friend bool operator!=(const Property &a, const Property &b) { return !(a == b); }
    };

    QString name;        // as stored, may be empty
    QString filename;    // as imported
    QString description; // as stored
    QList<Property> properties;  // by the property's sort index, then name
    QStringList highlightNames;  // in highlight order; empty names left out

    // One text per target, only targets whose text is not blank:
    // - name: the trimmed name, or the file name when the name is blank;
    // - description: the description as stored;
    // - prose: the name text, the description and the trimmed highlight
    //   names, without empty members, joined with ". ";
    // - field(id): the values of a text property joined with " ".
    QMap<FilterNode::TextTarget, QString> textsByTarget() const;

    // What the sentence model reads for the prose target: the trimmed name
    // (no file-name fallback), the trimmed description and "Highlights: "
    // with the non-blank highlight names joined by "; ", the parts present
    // joined with ". ". Empty for a clip with none of them.
    QString embeddingText() const;

    friend bool operator==(const SemanticDocument &a, const SemanticDocument &b)
    {
        return a.name == b.name && a.filename == b.filename && a.description == b.description &&
               a.properties == b.properties && a.highlightNames == b.highlightNames;
    }
    friend bool operator!=(const SemanticDocument &a, const SemanticDocument &b) { return !(a == b); }
};

// One clip's document, as the document reader returns them (oldest import
// first).
struct ClipDocument
{
    QString id;
    SemanticDocument document;

    friend bool operator==(const ClipDocument &a, const ClipDocument &b)
    {
        return a.id == b.id && a.document == b.document;
    }
};

} // namespace frondel
