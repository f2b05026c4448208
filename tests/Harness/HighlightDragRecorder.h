#pragma once
// HighlightDragRecorder: while it lives, the drags HighlightDrag::start
// runs are recorded instead of run (no platform drag loop in a test): the
// source and the data of each. Restores the previous runner when it goes.
//
// `withRender` writes a current render of a highlight into the library's
// renders folder, so the data a drag offers names a file there at once
// instead of rendering when asked (the store may rename the file after the
// highlight: compare folders, see `folders`).
#include "Library/Library.h"
#include "Library/LibraryPaths.h"
#include "Models/HighlightEntry.h"
#include "Store/HighlightRender.h"
#include "Store/LibraryStore.h"
#include "Views/Common/HighlightDrag.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <vector>

namespace frondel::test {

class HighlightDragRecorder
{
public:
    struct Drag
    {
        QPointer<QWidget> source;
        std::unique_ptr<QMimeData> data;
    };

    HighlightDragRecorder()
    {
        m_previous = HighlightDrag::setRunner([this](QWidget *source, QMimeData *data) {
            drags.push_back(Drag{source, std::unique_ptr<QMimeData>(data)});
            return Qt::CopyAction;
        });
    }
    ~HighlightDragRecorder() { HighlightDrag::setRunner(m_previous); }
    HighlightDragRecorder(const HighlightDragRecorder &) = delete;
    HighlightDragRecorder &operator=(const HighlightDragRecorder &) = delete;

    // The folders of the files each recorded drag offers, in order.
    QList<QStringList> folders() const
    {
        QList<QStringList> out;
        for (const Drag &drag : drags) {
            QStringList each;
            for (const QUrl &url : drag.data->urls())
                each << QFileInfo(url.toLocalFile()).absolutePath();
            out << each;
        }
        return out;
    }

    // A press at `widget`'s centre, a move `distance` px to the right with
    // the button held, and the release, sent straight to the widget.
    static void pressMoveRelease(QWidget *widget, int distance)
    {
        const QPoint from = widget->rect().center();
        const QPoint to = from + QPoint(distance, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    // Makes `entry`'s render current; answers its folder (empty when it
    // could not be written).
    static QString withRender(LibraryStore &store, const HighlightEntry &entry)
    {
        const QString folder = store.library()->rendersPath() + QLatin1Char('/') + entry.highlight.id;
        const QString name = QStringLiteral("render.mov");
        QDir().mkpath(folder);
        const HighlightRender record{entry.highlight.inSeconds, entry.highlight.outSeconds, entry.clip.fileHash, false,
                                     name};
        QFile file(folder + QLatin1Char('/') + name);
        if (!record.write(LibraryPaths(store.library()->rootPath()), folder) || !file.open(QIODevice::WriteOnly) || file.write("render") != 6)
            return {};
        file.close();
        store.reloadRenderIndex();
        return QFileInfo(folder).absoluteFilePath();
    }

    std::vector<Drag> drags;

private:
    HighlightDrag::Runner m_previous;
};

} // namespace frondel::test
