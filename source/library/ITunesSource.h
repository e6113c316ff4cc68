#pragma once

#include "AbstractSource.h"
#include "ITunesSourceDb.h"

#include <QTimer>


// The library source of the computer's iTunes library: its database and the
// import of the library file, whose tracks and playlists arrive here on the
// main thread one at a time.
class ITunesSource : public AbstractSource
{
    Q_OBJECT
public:
    ITunesSource();
    ~ITunesSource() override;

    bool matchesQuery(QVariantMap query) const override;
    ITunesSourceDb* db() const override;
    void postDbInit() override;
    void triggerManualSync() override;
    void setAutomaticSync(bool on) override;
    bool willSyncAutomatically() const override;
    void postDeleteSource() override;

    int importTrack(QString persistentId, QVariantMap data, QByteArray cover);
    void importPlaylist(QString persistentId, QVariantMap data);

private:
    ITunesSourceDb* database;
    QTimer rescanTimer;
};
