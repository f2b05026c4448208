#pragma once
// SelectionMosaic: small thumbnails of the clips of a selection in a grid
// of `columns` equal columns, `height` points high: at most `limit` cells,
// the last one a "+N" tile when the clips are more than `limit`. With no
// library open the tiles show nothing.
//
// SelectionStack: the first four clips of a selection as a fan of cards
// (the last on top, the ones below turned −5, 4 and −8 degrees and shifted
// up and right), each as wide as its clip's aspect ratio (16:9 when
// unknown), with the selection's size on an accent badge.
//
// GUI thread only. `store` must outlive them.
#include "Models/LibraryEntry.h"
#include "Query/EntryList.h"

#include <QWidget>

namespace frondel {

class LibraryStore;

class SelectionMosaic final : public QWidget
{
    Q_OBJECT

public:
    SelectionMosaic(LibraryStore &store, int columns, int limit, int height, QWidget *parent = nullptr);
    // Looks at the first `limit` entries and the count only.
    void setEntries(const EntryList &entries);

    // Clip ids with a tile, and the hidden count of the overflow tile (0:
    // none).
    QStringList tileIDs() const { return m_tileIDs; }
    int hiddenCount() const { return m_hidden; }

private:
    LibraryStore &m_store;
    const int m_columns;
    const int m_limit;
    const int m_height;
    QStringList m_tileIDs;
    int m_hidden = 0;
};

class SelectionStack final : public QWidget
{
    Q_OBJECT

public:
    SelectionStack(LibraryStore &store, int height, QWidget *parent = nullptr);
    void setEntries(const EntryList &entries);

    // The rotation of each card, bottom first, and its width.
    QList<int> rotations() const;
    QList<int> cardWidths() const;
    QString badgeText() const { return QString::number(m_count); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Card
    {
        QString id;
        class ThumbnailImage *loader = nullptr; // hidden: loads the picture painted here
        int width = 0;
    };
    LibraryStore &m_store;
    const int m_height;
    QList<Card> m_cards;
    int m_count = 0;
};

} // namespace frondel
