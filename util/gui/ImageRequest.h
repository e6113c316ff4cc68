#pragma once

#include <QObject>
#include <QPixmap>
#include <QUrl>

// Fetches one image from a URL (through the shared cached network access
// manager) into a pixmap, once. Made without a parent: it deletes itself
// when the download fails, and on success when pixmap() is taken.
class ImageRequest : public QObject
{
    Q_OBJECT
public:
    // Starts at once; target, when given, receives the pixmap on success
    // (not owned; it must outlive the download).
    ImageRequest(const QUrl& url, QPixmap* target);
    ~ImageRequest() override;

    // The loaded pixmap (null before success). Once loaded, taking it also
    // deletes the request (later, from the event loop).
    QPixmap pixmap();

signals:
    void complete(QPixmap pixmap);

private:
    class ImageRequestPrivate;
    ImageRequestPrivate* d;
};
