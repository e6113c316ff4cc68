#pragma once

#include "DCViewController.h"

class AlbumsProxyModel;

// The album grid of the library, over the replica's shared albums model,
// sorted by title. An album plays whole in the room; opening one shows its
// tracks.
class AlbumsController : public DCViewController
{
    Q_OBJECT
public:
    explicit AlbumsController(DCController* controller);

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;

public slots:
    void onDoubleClicked(const QModelIndex& index) override;
    void onPlay(const QModelIndex& index) override;
    void onPlayNow(const QModelIndex& index) override;
    void onPlayNext(const QModelIndex& index) override;
    void onPlayLater(const QModelIndex& index) override;
    // The album of the first id only.
    void onPlaySelection(const QVariantList& ids, int position) override;
    void onSearch(const QString& text) override;
    bool canQueue(const QModelIndex& index) const override;

private:
    void playAlbumOf(const QModelIndex& index, int position);

    AlbumsProxyModel* m_proxy;
};
