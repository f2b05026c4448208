#pragma once
// AITaggingHost: what the tagging queue needs of the store that made it.
// The store implements it (the queue sits below the store and never
// includes it); tests may give a queue a host of their own.
//
// GUI thread only.
#include "Library/Library.h"
#include "Models/AICall.h"
#include "Models/Field.h"
#include "Models/FieldOption.h"

#include <QList>
#include <QString>
#include <optional>

namespace frondel {

class AITaggingHost
{
public:
    virtual ~AITaggingHost() = default;

    // The open library, or none.
    virtual std::optional<Library> library() const = 0;
    // The catalog as published: properties by sortIndex then name, tags by name.
    virtual const QList<Field> &fields() const = 0;
    virtual const QList<FieldOption> &tags() const = 0;
    // The clip was claimed: windows show it as processing. Only this clip's
    // listing changed, so only its cached entry may be refreshed.
    virtual void clipClaimed(const QString &clipId) = 0;
    // A job of this clip ended, whatever its outcome: indexes, catalog,
    // counts and windows are refreshed.
    virtual void jobEnded(const QString &clipId) = 0;
    // Records the usage row into `library` (the job's own, which may no
    // longer be the open one).
    virtual void recordUsage(const AICall &call, const Library &library) = 0;
};

} // namespace frondel
