#pragma once
// MetadataClipboard: the application's one clipboard of copied clip
// metadata, apart from the system clipboard. Memory only: nothing is saved,
// and it is not cleared when another library opens (the payload records its
// library, so a paste elsewhere does nothing).
//
// GUI thread only.
#include "Store/MetadataPayload.h"

#include <QObject>
#include <optional>

namespace frondel {

class MetadataClipboard final : public QObject
{
    Q_OBJECT

public:
    // The process's clipboard, made on first use.
    static MetadataClipboard &shared();

    const std::optional<MetadataPayload> &payload() const { return m_payload; }
    // Replaces the payload; payloadChanged() when it differs.
    void setPayload(const std::optional<MetadataPayload> &payload);

signals:
    void payloadChanged();

private:
    MetadataClipboard() = default;

    std::optional<MetadataPayload> m_payload;
};

} // namespace frondel
