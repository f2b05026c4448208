#pragma once
// The error of every embedder. Its description is the text the embedding
// indexer shows as its unavailable status, so it is written for a person.
#include "Support/Error.h"

namespace frondel {

class EmbedderError : public Error
{
public:
    enum class Kind {
        ModelUnavailable,  // the model's files are missing or hold no usable model
        AssetsUnavailable, // kept for callers that branch on it; no embedder here raises it
        ModelFailed,       // the inference runtime refused to load or run the model (its message)
        FileUnreadable,    // a model file exists but cannot be read (missing, not UTF-8)
    };

    EmbedderError(Kind kind, QString description, QString detail = {})
        : Error(std::move(description), std::move(detail)), m_kind(kind)
    {
    }

    static EmbedderError modelUnavailable()
    {
        return EmbedderError(Kind::ModelUnavailable,
                             QStringLiteral("The on-device language model isn't available on this computer."));
    }
    static EmbedderError assetsUnavailable()
    {
        return EmbedderError(Kind::AssetsUnavailable,
                             QStringLiteral("The on-device language model's assets couldn't be downloaded."));
    }

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

} // namespace frondel
