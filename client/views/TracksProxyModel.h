#pragma once

#include "BaseProxyModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

class Room;

// A list of library tracks over a replica tracks model (id, title,
// duration, album, artist, artwork id, position, album id): the whole
// library, an album's or an artist's tracks, and the base of the playlist
// and queue lists. It marks the room's current track, shows durations as
// "m:ss", draws a small artwork icon beside the title when asked to, sorts
// by artist into albums and by album into track order, and a drag carries
// the track ids.
class TracksProxyModel : public BaseProxyModel
{
    Q_OBJECT
public:
    TracksProxyModel(Room* room, QObject* parent = nullptr, bool showArtwork = false);

    // The track id of every row, in the order shown.
    QVariantList tracks() const;
    // Only lists of a playlist or the queue can be rearranged.
    virtual void moveTracksAfter(QStringList rows, int row);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariantList defaultColumnSizes() const override;

    // "m:ss" below an hour, "h:mm:ss" from an hour on.
    static QString durationText(qint64 milliseconds);

public slots:
    void onCurrentTrackChanged();
    void onPlayingChanged();
    void iconLoaded(QString path);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    void sourceChanged() override;

private:
    bool albumLessThan(const QModelIndex& left, const QModelIndex& right) const;
    QVariant artworkId(const QModelIndex& index) const;
    QVariant decoration(const QModelIndex& index) const;
    QPixmap speaker() const;
    void markRowsOf(int track);

    QPointer<Room> m_room;
    int m_currentTrack = -1;
    bool m_showArtwork;
    // Artwork ids whose icon is being fetched, with the source row of
    // every row waiting for it: a sort or a filter meanwhile leaves source
    // rows as they are, where persistent indexes would each be remapped by
    // every sort, and stay until their picture comes (some never do). A
    // change of the source drops them; the rows painted then ask again.
    mutable QHash<QString, QSet<int>> m_pendingIcons;
    // The album covers standing in for tracks without artwork, by album id,
    // kept until the source changes.
    mutable QHash<int, QString> m_albumImages;
    // The 28 x 28 icons made from each artwork pixmap, by its cache key.
    mutable QHash<qint64, QPixmap> m_icons;
    mutable QPixmap m_placeholderIcon;
};
