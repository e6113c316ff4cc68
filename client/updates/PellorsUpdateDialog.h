#pragma once

#include "PEUpdate.h"

#include <QDialog>
#include <QSharedPointer>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <memory>

class Discovery;
class Node;
class PellorUpdater;
class QListWidgetItem;
class Ui_PellorsUpdateDialog;

// The window in which the user applies the pending firmware updates in
// three steps: download the files, install them on the devices (which fetch
// them from our server and report their progress) and restart the devices.
// One row per device with a pending update shows the state the device
// reports. Every step is a call on PellorUpdater; the dialog only shows what
// it and the devices report. Opened as a window that deletes itself when
// closed, or, in first-run form, as a wizard page that the wizard drives
// through accept() and guiNeedsUpdating().
class PellorsUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    // discovery may be null; only the first-run form uses it.
    explicit PellorsUpdateDialog(Discovery* discovery);
    ~PellorsUpdateDialog() override;

    void setFirstRun();

    QString statusForNode(QSharedPointer<Node> node, UpdateState state, int percent);
    QListWidgetItem* itemForNode(QUuid id);

    // A size in KB as the status text shows it: whole MB from 1024 KB on.
    static QString formatKBytes(int kb);

    // The interval of the status poll while installing (2000 ms); tests
    // shorten it.
    void setPollInterval(int ms) { pollTimer.setInterval(ms); }
    bool isPolling() const { return pollTimer.isActive(); }

signals:
    void guiNeedsUpdating();

public slots:
    void accept() override;
    void reject() override;

private slots:
    void onGotUpdateStatus(QVariant userData, QVariant result);
    void reloadList();
    void updateUi();
    void onDownloadsFailure();

private:
    PellorUpdater* updater;
    Discovery* discovery;
    bool readyToRestart = false;
    bool firstRun = false;
    std::unique_ptr<Ui_PellorsUpdateDialog> ui;
    QTimer pollTimer;
};
