#pragma once

#include "RoomSelectionManager.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QVariant>

class ListViewComboBox;
class Node;
class QActionGroup;
class QStandardItemModel;
class QTimer;

class RoomSelectionManagerPrivate : public QObject
{
    Q_OBJECT
public:
    RoomSelectionManagerPrivate(RoomSelectionManager* manager, Discovery* discovery);
    ~RoomSelectionManagerPrivate() override;

    static QString allId();
    static QString allText();

    void askHasBeenSetup(const QSharedPointer<Node>& node);
    void notSetUp(const QSharedPointer<Node>& node);
    void addRoom(const QSharedPointer<Node>& node);
    void rebuildMenu();
    void enableWidgets();
    QAction* actionFor(const QString& idText) const;
    int rowFor(const QString& idText) const;
    // Shows the entry as the current one.
    void select(const QString& idText);
    // Emits the choice of the entry.
    void propose(const QString& idText);

    RoomSelectionManager* q;
    QSet<QUuid> rooms;
    QPointer<QMenu> menu;
    QPointer<ListViewComboBox> comboBox;
    QActionGroup* actionGroup;
    Discovery* discovery;
    QStandardItemModel* model;
    QSet<QUuid> roomsToSetup;
    // Players asked "hasBeenSetup" and not answered yet, with the timer that
    // gives up on each after the RPC time-out.
    QHash<QUuid, QTimer*> askedSetup;
    QAction* partyAction = nullptr;

public slots:
    void onPartyModeSettingChanged(QVariant v);
    void actionTriggered(bool enabled);
    void comboSelected(int index);
    void onNodeDisconnected(QUuid id);
    void nodeRenamed();
    // The answer to "hasBeenSetup" from the player whose id is nodeId.
    void gotHasBeenSetup(QVariant nodeId, QVariant answer);

private:
    void setupQuestionTimedOut(const QUuid& id);
};
