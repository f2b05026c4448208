#pragma once
// MetadataGrid: the "File" facts of one clip, in this order, each row only
// when the import could read it: Filename, Dimensions ("3840 × 2160"),
// Orientation, Duration, Codec, Dynamic range ("HDR" only), Audio, Frame
// rate, Camera, Lens, Size, Created ("—" when unknown), Imported. A
// duration that is not a finite number is unknown: no row.
//
// GUI thread only (the widget); facts() is pure.
#include "Models/LibraryEntry.h"
#include "Views/Inspector/FactGrid.h"

#include <QLocale>

namespace frondel {

class MetadataGrid final : public QWidget
{
    Q_OBJECT

public:
    static QList<Fact> facts(const LibraryEntry &entry, const QLocale &locale = QLocale());

    explicit MetadataGrid(QWidget *parent = nullptr);
    void setEntry(const LibraryEntry &entry);
    FactGrid *grid() const { return m_grid; }

private:
    FactGrid *m_grid = nullptr;
};

} // namespace frondel
