#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

// The table model of a room's queue: one row per queued track, its track id
// text in the display role.
class TrackListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TrackListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

public slots:
    // The answer of "currentTrackList": a list of track id texts. Anything
    // else empties the model.
    void gotTracks(QVariant tl);

private:
    QStringList m_tracks;
};
