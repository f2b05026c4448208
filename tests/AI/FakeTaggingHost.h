#pragma once
// A tagging host without a store: a catalog the test sets, an optional
// library, and a log of what the queue called back.
#include "AI/AITaggingHost.h"

#include <QStringList>

namespace frondel::test {

class FakeTaggingHost final : public AITaggingHost
{
public:
    std::optional<Library> library() const override { return openLibrary; }
    const QList<Field> &fields() const override { return catalogFields; }
    const QList<FieldOption> &tags() const override { return catalogTags; }
    void clipClaimed(const QString &clipId) override { calls << QStringLiteral("claimed ") + clipId; }
    void jobEnded(const QString &clipId) override { calls << QStringLiteral("ended ") + clipId; }
    void recordUsage(const AICall &call, const Library &) override { usage.append(call); }

    // A property with the given id (name, type, AI mode, description).
    Field &addField(qint64 id, const QString &name, FieldType type, FieldAIMode mode = FieldAIMode::Ai,
                    const QString &description = {})
    {
        Field field;
        field.id = id;
        field.name = name;
        field.type = type;
        field.aiMode = mode;
        field.description = description;
        field.sortIndex = catalogFields.size();
        catalogFields.append(field);
        return catalogFields.last();
    }
    void addTag(qint64 fieldId, const QString &name, const QString &description = {})
    {
        FieldOption tag;
        tag.id = 1000 + catalogTags.size();
        tag.fieldId = fieldId;
        tag.name = name;
        tag.description = description;
        catalogTags.append(tag);
    }

    std::optional<Library> openLibrary;
    QList<Field> catalogFields;
    QList<FieldOption> catalogTags;
    QStringList calls;
    QList<AICall> usage;
};

} // namespace frondel::test
