#pragma once

#include <QDialog>
#include <QSharedPointer>
#include <QTimer>
#include <QVariant>

class Discovery;
class Node;
class QTableWidgetItem;
class Ui_AdminDialog;

// The administration dialog of the players: one row per player that
// discovery knows (name, model, software version, addresses, identify),
// the commands on the selected player (rename, clear the not-set-up mark,
// restart, shutdown, factory and EOP pairing resets), a reset of every
// player, the start-up volume of all rooms, a few network-wide options, the
// desktop source on this computer and the firmware updates. Made without a
// parent, given the discovery object and run with exec().
class AdminDialog : public QDialog
{
    Q_OBJECT
public:
    AdminDialog();
    ~AdminDialog() override;

    void setDiscovery(Discovery* discovery);

    // How often the local source box is refreshed (2000 ms); tests shorten it.
    void setRefreshInterval(int ms) { localSourceTimer.setInterval(ms); }

    QSharedPointer<Node> nodeForRow(int row);
    QSharedPointer<Node> selectedNode();

    // The role of a name item that tells whether it carries the not-set-up
    // mark (its decoration).
    static constexpr int NotSetUpRole = Qt::UserRole + 1;

public slots:
    void accept() override;
    void reject() override;

private slots:
    void updateUi();
    void reloadTable();
    void onShutdownPlayer();
    void onResetPlayer();
    void onResetPlayerEOPPairing();
    void onResetNetwork();
    void onRestartPlayer();
    void onGotNodeInfo(QVariant row, QVariant info);
    void onItemChanged(QTableWidgetItem* item);
    void markSelectedRoomAsSetup();
    void onToggleStaging(bool on);
    void onUpdatePellors();
    void onRenameSelected();
    void onStartStopLocalSource();
    void onRefreshLocalSource();
    void onTogglePartyMode(bool on);
    void onFilterHidef(bool on);
    void onToggleWe7Support(bool on);
    void onInitialPellorVolumeChanged();

private:
    // Asks a Yes/No warning, No the default; whether Yes was chosen.
    bool confirmed(const QString& title, const QString& text);

    Ui_AdminDialog* ui;
    Discovery* discovery = nullptr;
    QTimer localSourceTimer;
};
