#pragma once
// MediaError: a movie that FFmpeg could not open or decode, or a picture
// that could not be written. The description names the file; `detail()`
// holds FFmpeg's own message (or Qt's, for an image write) for the log.
#include "Support/Error.h"

namespace frondel {

class MediaError : public Error
{
public:
    enum class Kind {
        Open,    // the file is not a movie FFmpeg can read
        NoVideo, // it has no video track to take a picture from
        Decode,  // no frame could be decoded in the requested window
        Write,   // the picture file could not be written
    };

    MediaError(Kind kind, QString description, QString detail = {})
        : Error(std::move(description), std::move(detail)), m_kind(kind)
    {
    }

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

} // namespace frondel
