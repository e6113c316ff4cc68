#pragma once

#include "BaseMusicLibrary.h"

#include <QTimer>
#include <QVariant>
#include <QVariantMap>

class Discovery;

// A music library of this computer that the master does not know yet: the
// iTunes library the local desktop source has not registered, or a folder or
// network share the user has just chosen. Applied, it asks the local desktop
// source to add the library ("addSource" with the whole description map).
class PendingMusicLibrary : public BaseMusicLibrary
{
    Q_OBJECT
public:
    PendingMusicLibrary(Discovery* discovery, QVariantMap info, QObject* parent);
    ~PendingMusicLibrary() override;

    bool isApplying() const override;
    QString libraryId() const override;
    bool canBeDeleted() const override;
    bool askAndDelete() override;
    bool changesToApply() const override;
    void apply() override;
    bool canSetAvailable() const override;
    bool isAvailable() const override;
    QString iconType() const override;
    QString pathText() const override;
    QString name() const override;
    QString subtext() const override;
    QString statusDescription() const override;
    bool isAutoSync() const override;
    void setAutoSync(bool on) override;
    QString type() override;
    int sourceRevision() const override;

    // The description map as it stands (the "addSource" parameter).
    QVariantMap description() const;
    // Whether the next start that fails tells the user with a warning box
    // (on at first). The page starts a refused library again in the same
    // run; one warning per run is enough.
    void setWarnsOnFailure(bool warns);

public slots:
    void setAvailable(bool avail) override;
    void rename(QString newName) override;
    void cancelApply() override;

private slots:
    void onSourceAdded(QVariant v);
    void onAddTimeout();

private:
    void endRefused(const QString& why);

    Discovery* discovery;
    QVariantMap info;
    bool applying = false;
    // Ends an "addSource" that was never answered (app-general/library-call-timeout).
    QTimer addTimer;
    bool addGivenUp = false;
    bool warnsOnFailure = true;
};
