#pragma once
// ThumbnailImage: shows one clip thumbnail file, for the places that show a
// single clip (the inspector, the AI queue rows, the bulk-edit selection).
// Lists and grids draw thumbnails in their delegates instead.
//
// A path already in ThumbnailCache shows in the first frame. Otherwise the
// file is decoded off the GUI thread (the cache keeps the result) while a
// small spinner turns; a file that cannot be read shows the failed mark.
// Changing only the version reloads without going back to the spinner: the
// image on screen stays until the new one arrives, and also stays when the
// new read fails. A result that arrives after the source changed is
// dropped.
//
// Fill mode covers the widget with the picture (cropped to the widget);
// fit mode shows it whole with rounded corners and a soft shadow.
//
// GUI thread only. The cache is borrowed and must outlive the widget.
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace frondel {

class ThumbnailCache;

class ThumbnailImage : public QWidget
{
    Q_OBJECT

public:
    enum class State { Empty, Loading, Shown, Failed };

    explicit ThumbnailImage(QWidget *parent = nullptr);
    explicit ThumbnailImage(ThumbnailCache &cache, QWidget *parent = nullptr);
    ~ThumbnailImage() override;

    // The file to show (its path is the cache key) and a version text whose
    // change must load it again (callers include the store's thumbnail
    // epoch). An empty path shows nothing.
    void setSource(const QString &path, const QString &version = QString());
    void setFill(bool fill);

    QString path() const { return m_path; }
    QString version() const { return m_version; }
    bool isFill() const { return m_fill; }
    QImage image() const { return m_image; }
    bool hasFailed() const { return m_failed; }
    State state() const;

    QSize sizeHint() const override;

signals:
    // The image or the failed flag changed (after a load ended).
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();

    ThumbnailCache &m_cache;

    // GUI thread only.
    QString m_path;
    QString m_version;
    bool m_fill = true;
    QImage m_image;
    bool m_failed = false;
    bool m_loading = false;
    quint64 m_generation = 0; // raised by every load; a stale result is dropped
    QTimer m_spinner;
};

} // namespace frondel
