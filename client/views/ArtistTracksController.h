#pragma once

#include "ArtistRole.h"
#include "TracksListProxyController.h"

class TracksProxyModel;

// The tracks of one artist, conductor or composer under their albums'
// covers, in the order the replica gives them. An album group's cover
// plays the whole album.
class ArtistTracksController : public TracksListProxyController
{
    Q_OBJECT
public:
    ArtistTracksController(DCController* controller, int artistId, ArtistRole role);

    int artistId() const { return m_artistId; }
    // The kind of artist grid the tracks were opened from.
    ArtistRole role() const { return m_role; }

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;
    // The album of the row's group, all its tracks.
    void onPlayAll(const QModelIndex& index, int position) override;

public slots:
    void onPlay(const QModelIndex& index) override;
    void onPlayNow(const QModelIndex& index) override;
    void onPlayNext(const QModelIndex& index) override;
    void onPlayLater(const QModelIndex& index) override;
    void onPlaySelection(const QVariantList& ids, int position) override;
    void onSearch(const QString& text) override;
    bool canQueue(const QModelIndex& index) const override;

private:
    int m_artistId;
    ArtistRole m_role;
    TracksProxyModel* m_proxy;
};
