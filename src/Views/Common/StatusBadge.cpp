#include "Views/Common/StatusBadge.h"
#include "Views/Common/StatusTag.h"

#include <QPainter>

namespace frondel::StatusBadge {

StatusPill::Pill pill(ClipStatus status)
{
    if (status == ClipStatus::Ready)
        return {QStringLiteral("Ready"), QColor(52, 199, 89), false, false, QStringLiteral("Ready")};
    // The other three read as the grid's status pill does.
    return StatusPill::pills(status, std::nullopt, false).value(0);
}

void paint(QPainter &painter, const QRectF &rect, ClipStatus status)
{
    StatusTag::status(status).paint(painter, rect);
}

} // namespace frondel::StatusBadge
