// The clip ids a drop carries come from whatever another program put on the
// drag. Reading them must never crash, and whatever is taken must be a
// non-empty list that the writer reproduces exactly as JSON.
#include "Browser/ClipDrag.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto ids = frondel::ClipDrag::parseIDs(bytes);
    if (ids) {
        if (ids->isEmpty())
            std::abort();
        const auto again = frondel::ClipDrag::parseIDs(frondel::ClipDrag::idsJson(*ids));
        if (!again || *again != *ids)
            std::abort();
    }
    return 0;
}
