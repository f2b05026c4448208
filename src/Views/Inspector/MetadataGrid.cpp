/*
 * Turns one library entry into the label and value rows of the "File" grid: facts() builds the
 * list without touching a widget, and setEntry() hands it to the FactGrid that the constructor
 * made.
 */
#include "Views/Inspector/MetadataGrid.h"

#include "Support/ByteCountText.h"
#include "Support/TimeText.h"

#include <QVBoxLayout>

#include <cmath>

namespace frondel {

QList<Fact> MetadataGrid::facts(const LibraryEntry &entry, const QLocale &locale)
{
    const MediaItem &clip = entry.clip;
    QList<Fact> rows;
    rows.append({QStringLiteral("Filename"), clip.filename});
    // Both sides must be known; a lone width or height gives no row.
    if (clip.width && clip.height)
        rows.append({QStringLiteral("Dimensions"), QStringLiteral("%1 × %2").arg(*clip.width).arg(*clip.height)});
    if (const auto orientation = entry.orientation()) {
        QString word = rawValue(*orientation);
        // Only the first letter is raised, which relies on rawValue() giving a word that is not
        // empty.
        word[0] = word[0].toUpper();
        rows.append({QStringLiteral("Orientation"), word});
    }
    // Presence is tested before the value is read; NaN and infinity drop the row too.
    if (clip.durationSeconds && std::isfinite(*clip.durationSeconds))
        rows.append({QStringLiteral("Duration"), TimeText::format(*clip.durationSeconds)});
    if (clip.videoCodec)
        rows.append({QStringLiteral("Codec"), *clip.videoCodec});
    // Unknown and false are treated alike: neither adds a row.
    if (clip.isHDR.value_or(false))
        rows.append({QStringLiteral("Dynamic range"), QStringLiteral("HDR")});
    if (const auto audio = clip.audioDisplayName())
        rows.append({QStringLiteral("Audio"), *audio});
    if (const auto rate = clip.formattedFrameRate())
        rows.append({QStringLiteral("Frame rate"), *rate});
    if (const auto camera = clip.cameraDisplayName())
        rows.append({QStringLiteral("Camera"), *camera});
    if (clip.lensModel)
        rows.append({QStringLiteral("Lens"), *clip.lensModel});
    rows.append({QStringLiteral("Size"), ByteCountText::format(clip.fileSize)});
    // This row is added in every case: a missing or invalid date gives the dash, and the check for
    // a value comes first so that an empty one is not read.
    rows.append({QStringLiteral("Created"),
                 clip.capturedAt && clip.capturedAt->isValid() ? TimeText::dateTime(*clip.capturedAt, locale)
                                                               : QStringLiteral("—")});
    rows.append({QStringLiteral("Imported"), TimeText::dateTime(clip.importedAt, locale)});
    return rows;
}

MetadataGrid::MetadataGrid(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new FactGrid(QStringLiteral("File"), this);
    layout->addWidget(m_grid);
}

// No locale is passed, so dates follow the default QLocale at the time of the call.
void MetadataGrid::setEntry(const LibraryEntry &entry) { m_grid->setFacts(facts(entry)); }

} // namespace frondel
