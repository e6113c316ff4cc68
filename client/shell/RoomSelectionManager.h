#pragma once

#include "IdList.h"

#include <QList>
#include <QObject>
#include <QUuid>

class Discovery;
class QAction;
class QComboBox;
class QMenu;
class RoomSelectionManagerPrivate;

// The rooms the user can play to: every discovered player that has been set
// up, offered as the "Rooms" menu and as a combo box. Choosing one only
// proposes it (roomSelected, or roomsSelected for the party entry "all");
// the main window selects it and reports back through onRoomChanged. A
// player not set up yet waits for its "pellorSetupComplete". The menu and
// the combo box are made without parent for the main window to place; one
// that no window took is deleted with the manager.
class RoomSelectionManager : public QObject
{
    Q_OBJECT
public:
    RoomSelectionManager(Discovery* discovery, QObject* parent);
    ~RoomSelectionManager() override;

    QMenu* roomMenu();
    QComboBox* roomComboBox();
    // The entries' actions in the order they were added (not sorted).
    QList<QAction*> roomSelectionActions();
    bool haveRoomsToSetup() const;
    // Sorts the entries; enables the menu and the combo box when there are any.
    void didAddRooms();
    // Proposes one listed room, if any.
    void selectFirstAvaliableRoom();

signals:
    void roomSelected(QUuid id);
    void roomsSelected(IdList ids);

public slots:
    void onRoomsChanged();
    void onRoomChanged(QUuid id);
    void onRoomChanged(IdList id);
    void pellorSetupComplete(QString roomUuid);

private:
    friend class RoomSelectionManagerPrivate;
    RoomSelectionManagerPrivate* d;
};
