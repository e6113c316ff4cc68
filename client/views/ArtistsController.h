#pragma once

#include "ArtistRole.h"
#include "DCViewController.h"

class ArtistsProxyModel;

// The grid of the library's artists, conductors or composers (one role),
// sorted by name; the list is read again whenever the visible music
// libraries change. An artist plays as all the tracks of the role; opening
// one shows them.
class ArtistsController : public DCViewController
{
    Q_OBJECT
public:
    ArtistsController(DCController* controller, ArtistRole role);

    ArtistRole artistRole() const { return m_role; }

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;

public slots:
    void onDoubleClicked(const QModelIndex& index) override;
    void onPlay(const QModelIndex& index) override;
    void onPlayNow(const QModelIndex& index) override;
    void onPlayNext(const QModelIndex& index) override;
    void onPlayLater(const QModelIndex& index) override;
    // The tracks of the first artist only.
    void onPlaySelection(const QVariantList& ids, int position) override;
    void onSearch(const QString& text) override;
    bool canQueue(const QModelIndex& index) const override;

private slots:
    void rebuildModel();

private:
    QVariantList tracksOf(int artist) const;
    void queueArtistOf(const QModelIndex& index, int position);

    ArtistRole m_role;
    ArtistsProxyModel* m_proxy;
};
