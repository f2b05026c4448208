/*
 * Keeps one optional payload for the whole process; setPayload() stores a differing value before
 * it signals, so a listener that calls payload() reads the new one.
 */
#include "Store/MetadataClipboard.h"

#include <QCoreApplication>
#include <QThread>

namespace frondel {

MetadataClipboard &MetadataClipboard::shared()
{
    // Never destroyed: signals may still be connected at exit.
    static MetadataClipboard *clipboard = new MetadataClipboard();
    return *clipboard;
}

void MetadataClipboard::setPayload(const std::optional<MetadataPayload> &payload)
{
    // Also passes while no application object exists, since there is no thread to compare with.
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "MetadataClipboard", "GUI thread only");
    if (m_payload == payload)
        return;
    m_payload = payload;
    emit payloadChanged();
}

} // namespace frondel
