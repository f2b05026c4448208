#pragma once
// HighlightDrag: a highlight dragged out of the application as a movie file
// (its cached render, LibraryStore::renderURL / renderHighlights).
//
// Use, from a highlight row (inspector, clip page, quick preview):
//   - on the press: HighlightDrag::prepare(store, entry), which starts the
//     render when none is current, so the file is usually ready by the drop;
//   - once the pointer has moved far enough: HighlightDrag::start(row,
//     {entry}, store), or put HighlightDrag::mimeData({entry}, store) in a
//     QDrag of your own (copy only: a drop never moves the cached file).
// Only the first entry of the list is dragged; an empty list gives data
// without any format.
//
// The drag always starts at once. A current render is put in the data as
// its file URL. Otherwise the data only promises text/uri-list and makes
// the file when the target asks for it: it renders through the store in a
// local event loop (or waits for a render already running for that
// highlight) and answers its URL; a failed render answers no file (the
// store shows its alert). The target sees the render's own file name (the
// X11 drag protocol has no suggested name).
//
// GUI thread only. The store must outlive the drag's data.
#include "Models/HighlightEntry.h"

#include <QList>
#include <QMimeData>
#include <QPointer>
#include <functional>
#include <optional>

class QWidget;

namespace frondel {

class LibraryStore;

namespace HighlightDrag {

// Starts rendering the highlight unless it is current or being rendered.
void prepare(LibraryStore &store, const HighlightEntry &entry);
// The drag's data (owned by the caller until handed to a QDrag).
QMimeData *mimeData(const QList<HighlightEntry> &entries, LibraryStore &store);
// Runs the drag from `source` with the copy action; returns what the drop
// did (Qt::IgnoreAction for an empty list).
Qt::DropAction start(QWidget *source, const QList<HighlightEntry> &entries, LibraryStore &store);

// How start() runs a drag: takes the data and answers the drop's action.
// The default execs a QDrag (which owns the data) with the copy action;
// tests put their own to see what a gesture offers. Returns the previous
// runner; an empty one restores the default.
using Runner = std::function<Qt::DropAction(QWidget *source, QMimeData *data)>;
Runner setRunner(Runner runner);

// The data of a highlight without a current render: the file is made on
// the first request and kept for later ones.
class DeferredData final : public QMimeData
{
    Q_OBJECT

public:
    DeferredData(LibraryStore &store, HighlightEntry entry);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    // The render's path after rendering or waiting; none on failure.
    std::optional<QString> fetch() const;

    QPointer<LibraryStore> m_store;
    const HighlightEntry m_entry;
    mutable std::optional<QString> m_path; // once found
};

} // namespace HighlightDrag
} // namespace frondel
