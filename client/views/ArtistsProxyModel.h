#pragma once

#include "ArtistRole.h"
#include "BaseProxyModel.h"

#include <QHash>

// The artists, composers or conductors list over a replica artists model
// (id, name, number of albums, number of tracks). Every column sorts by
// the comparison key of its text, locale-aware (the counts as text too).
// A drag carries the artist's tracks in the proxy's role.
class ArtistsProxyModel : public BaseProxyModel
{
    Q_OBJECT
public:
    ArtistsProxyModel(ArtistRole role, QObject* parent = nullptr);

    void setArtistHeaderTitle(QString title);
    ArtistRole role() const { return m_role; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariantList defaultColumnSizes() const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    void sourceChanged() override;

private:
    ArtistRole m_role;
    QString m_headerTitle;
    // Per-paint questions to the replica, kept until the source changes.
    mutable QHash<int, QString> m_images;
    mutable QHash<int, int> m_trackCounts;
};
