#pragma once

#include "TracksListProxyController.h"

class PlaylistProxyModel;

// The tracks of one playlist beside its artwork collage, in the playlist's
// order. The collage plays the whole playlist; the playlist's first owner
// may delete entries, which the master removes.
class PlaylistController : public TracksListProxyController
{
    Q_OBJECT
public:
    PlaylistController(DCController* controller, int id, const QString& name);

    int playlistId() const { return m_id; }
    QString playlistName() const { return m_name; }

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;
    int viewFlags() const override;
    // The whole playlist; the index is not looked at.
    void onPlayAll(const QModelIndex& index, int position) override;

public slots:
    void onPlay(const QModelIndex& index) override;
    void onPlayNow(const QModelIndex& index) override;
    void onPlayNext(const QModelIndex& index) override;
    void onPlayLater(const QModelIndex& index) override;
    void onPlaySelection(const QVariantList& ids, int position) override;
    void onSearch(const QString& text) override;
    bool canQueue(const QModelIndex& index) const override;
    bool canDeleteIndex(const QModelIndex& index) const override;
    // Asks the master to remove the row's entry (by its playlist position).
    void deleteIndex(const QModelIndex& index) override;

private:
    int m_id;
    QString m_name;
    PlaylistProxyModel* m_proxy;
};
