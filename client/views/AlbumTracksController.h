#pragma once

#include "TracksListProxyController.h"

class TracksProxyModel;

// The tracks of one album under its cover, in album order. The cover plays
// the whole album.
class AlbumTracksController : public TracksListProxyController
{
    Q_OBJECT
public:
    AlbumTracksController(DCController* controller, int albumId);

    int albumId() const { return m_albumId; }

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;
    DCViewController* controllerForView(DCController::ViewMode mode) override;
    // The album of the row, all its tracks.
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
    int m_albumId;
    TracksProxyModel* m_proxy;
};
