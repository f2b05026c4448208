// A saved view's stored filter text: written by the command-line tool or an
// older version, so it is outside input. Reading it must never crash, and
// whatever reads as a tree must survive being written and read again.
#include "Models/FilterNode.h"
#include "Models/SavedView.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto decoded = frondel::SavedView::decodePredicate(text);
    if (decoded.tree) {
        const QString again = QString::fromUtf8(decoded.tree->toJsonText());
        const auto reread = frondel::SavedView::decodePredicate(again);
        if (!reread.tree || !(*reread.tree == *decoded.tree))
            std::abort();
    }
    return 0;
}
