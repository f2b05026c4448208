/*
 * Makes the draft a child of the session and watches a trim controller it does not own, so
 * trimChanged follows both a replacement and the controller's destruction.
 */
#include "Store/EditSession.h"

namespace frondel {

EditSession::EditSession(PropertyDraft *draft, TrimController *trim, QObject *parent)
    : QObject(parent), m_draft(draft), m_trim(trim)
{
    if (m_draft)
        m_draft->setParent(this);
    // A controller that goes away is absent from then on.
    if (m_trim)
        connect(m_trim, &QObject::destroyed, this, &EditSession::trimChanged);
}

EditSession::~EditSession() = default;

void EditSession::setTrim(TrimController *trim)
{
    if (m_trim == trim)
        return;
    // Otherwise the replaced controller's later destruction would still emit trimChanged.
    if (m_trim)
        disconnect(m_trim, nullptr, this, nullptr);
    m_trim = trim;
    if (m_trim)
        connect(m_trim, &QObject::destroyed, this, &EditSession::trimChanged);
    emit trimChanged();
}

} // namespace frondel
