/*
 * Turns exceptions into display text, the pointer form rethrowing to recover the type; a null
 * pointer gives an empty string, a non-standard exception a fixed phrase.
 */
#include "Support/Error.h"

namespace frondel {

QString describe(const std::exception &e)
{
    if (auto *ours = dynamic_cast<const Error *>(&e))
        return ours->description();
    return QString::fromUtf8(e.what());
}

QString describe(std::exception_ptr e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return describe(ex);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace frondel
