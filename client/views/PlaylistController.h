#pragma once

#include "TracksListProxyController.h"

// The tracks of one playlist beside its artwork collage.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class PlaylistController : public TracksListProxyController
{
    Q_OBJECT
public:
    PlaylistController(DCController* controller, int id, const QString& name);

    int playlistId() const { return m_id; }
    QString playlistName() const { return m_name; }

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    int viewFlags() const override;
    bool canQueue(const QModelIndex& index) const override;
    bool canDeleteIndex(const QModelIndex& index) const override;

private:
    int m_id;
    QString m_name;
};
