#pragma once

#include "PlaybackInfo.h"
#include "UPnPCDObject.h"

#include <QPointer>

class UPnPContentDirectory;

// An item of a DLNA media server, read from the server's ContentDirectory;
// waits for the server to be found when it is not known yet.
class DLNAPlaybackInfo : public PlaybackInfo
{
    Q_OBJECT
public:
    explicit DLNAPlaybackInfo(const TrackId& id);

    QString title() const override;
    QString subtitle() const override;
    QString supertitle() const override;
    double durationSec() const override;
    QString artworkId() const override;
    bool canShuffle() const override { return true; }
    bool canRepeat() const override { return true; }
    bool showBuffering() const override { return true; }

private slots:
    void onServicesChanged();
    void onDirectoryObjectAdded(QString id);

private:
    void findObject();
    QString metadataText(const QString& key) const;

    // Owned by the directory client, which lets it go with its device.
    QPointer<UPnPCDObject> m_object;
    UPnPContentDirectory* m_directory = nullptr;
};
