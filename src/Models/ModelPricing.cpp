#include "Models/ModelPricing.h"

namespace frondel {

QString ModelPricing::reducedName(const QString &model)
{
    QString name = model.trimmed();
    const QLatin1String prefix("models/");
    if (name.startsWith(prefix))
        name.remove(0, prefix.size());
    for (const QLatin1String suffix : {QLatin1String("-preview"), QLatin1String("-latest")}) {
        const qsizetype at = name.indexOf(suffix);
        if (at >= 0)
            name.truncate(at);
    }
    return name;
}

} // namespace frondel
