#pragma once

#include "BaseProxyModel.h"

#include <QHash>
#include <QSet>

// The albums list and grid over the replica's albums model (id, title,
// artist, artwork id, compilation). A search shows the albums whose title
// or artist holds the term, or one of whose track titles does; sorting by
// artist groups an artist's albums by title and puts albums without an
// artist last. A drag carries the albums' tracks.
class AlbumsProxyModel : public BaseProxyModel
{
    Q_OBJECT
public:
    explicit AlbumsProxyModel(QObject* parent = nullptr);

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
    bool trackTitleMatches(int album) const;

    // Per-paint questions to the replica, kept until the source changes.
    mutable QHash<int, int> m_trackCounts;
    // The albums with a track title holding m_matchedTerm.
    mutable QString m_matchedTerm;
    mutable QSet<int> m_titleMatches;
    mutable bool m_titleMatchesKnown = false;
};
