/*
 * Makes record ids; toUpper() is needed because QUuid writes lower-case hex digits.
 */
#include "Models/Uuid.h"

#include <QUuid>

namespace frondel {

QString makeRecordId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace frondel
