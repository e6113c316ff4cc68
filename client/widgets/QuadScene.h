#pragma once

#include <QGraphicsScene>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QStringList>

class DisplayHolder;
class QAbstractItemModel;
class QuadDisplay;

// The artwork shown over a playlist's track list: a frame with the playlist's
// name under a collage of the artworks of up to four different tracks, taken
// from the end of the list (one artwork when there are fewer than four, the
// default artwork when none). Releasing the mouse on the artwork reports the
// row of the last track with artwork, which the list turns into playing the
// whole playlist.
class QuadScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit QuadScene(QObject* parent = nullptr);

    // Follows the model's data and layout changes; the model set before is
    // let go.
    void setModel(QAbstractItemModel* model);
    void setLabel(const QString& first, const QString& second);

    QuadDisplay* quadDisplay() const { return display; }
    // Whether the frame shows: a model is set and it has rows.
    bool showsCollage() const;
    DisplayHolder* displayHolder() const { return holder; }

signals:
    void released(QModelIndex index, Qt::MouseButton button, QPoint screenPos);
    // The frame may have come or gone (a model set, emptied, filled or
    // ended).
    void collageChanged();

public slots:
    void released(int id, Qt::MouseButton button, QPoint screenPos);
    void hovered(int id);
    void hoveredOut();
    void modelUpdated();
    void modelDestroyed();

private slots:
    void onImageLoaded(const QString& id);

private:
    QuadDisplay* display = nullptr;
    DisplayHolder* holder = nullptr;
    QPointer<QAbstractItemModel> model;
    QString titleLabel;
    QString subtitleLabel;
    // The artwork ids shown whose images the cache has not loaded yet.
    QStringList awaited;
};
