#pragma once

#include "BaseMusicLibrary.h"

#include <QSharedPointer>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

class Discovery;
class Node;

// A music library the master knows, made from one map of the master's
// "listSources" answer. It finds the desktop source that hosts the library,
// follows its import and synchronisation by polling "sourceSyncStatus", and
// carries out the user's actions on it: accept, rename, automatic or manual
// synchronisation, removal. Without a master at hand it calls nothing there.
class MusicLibrary : public BaseMusicLibrary
{
    Q_OBJECT
public:
    MusicLibrary(Discovery* discovery, QVariantMap info, QObject* parent);
    ~MusicLibrary() override;

    bool isApplying() const override;
    QString libraryId() const override;
    bool canBeDeleted() const override;
    bool askAndDelete() override;
    bool changesToApply() const override;
    void apply() override;
    bool canSetAvailable() const override;
    bool isAvailable() const override;
    bool isImporting() const override;
    int importProgressMaximum() const override;
    int importProgressValue() const override;
    QString importLabel() const override;
    QString iconType() const override;
    QString pathText() const override;
    QString name() const override;
    QString subtext() const override;
    QString statusDescription() const override;
    bool isAutoSync() const override;
    void setAutoSync(bool on) override;
    void triggerManualSync() override;
    int sourceRevision() const override;
    // The info map's "type".
    virtual QString type() const;

    // A refreshed map of the master's for this library.
    void setInfo(QVariantMap m);
    // The library was added by the page's current apply: it counts as
    // importing until the source reports otherwise.
    void setNewlyCreated();
    QSharedPointer<Node> source() const;
    // The master says the hosting source is connected, and its node is known.
    bool isOnline() const;

public slots:
    void setAvailable(bool avail) override;
    void rename(QString newName) override;
    void cancelApply() override;
    // The desktop source's notification: a library's progress changed.
    void sourceSyncStatus(QString sourceUuid);

private slots:
    void onGotSourceNode(QVariant v);
    void onGotSourceInfo(QVariant d);
    void onGotSyncStatus(QVariant status);
    void onFinishedDelete(QVariant v);
    void pollSyncStatus();
    void onDeleteTimeout();

private:
    enum class State { Offline, Ignored, Proposed, Available };
    State state() const;
    void askForSourceNode();
    void mergeInfo(const QVariantMap& m);
    void doDelete();
    QString uuid() const;

    QVariantMap info;
    Discovery* discovery;
    QSharedPointer<Node> sourceNode;
    QTimer pollTimer;
    bool changesPending = false;
    bool applying = false;
    bool deleting = false;
    bool newlyCreated = false;
    int syncState = -1;
    int syncRemaining = 0;
    int syncTotal = 0;
    // Ends a removal that was never answered (app-general/library-call-timeout).
    QTimer deleteTimer;
};
