#pragma once

#include <QObject>

class ClientDb;
class ListViewComboBox;
class QMenu;

// Offers the users of the system, and "All Users" (id 0), in a combo box for
// the main window's top bar and in a "Users" menu, rebuilt whenever the
// replica's users change. A choice is announced through userSelected and
// remembered under desktop/last-selected-user, and restored on each rebuild.
class UserSelectionManager : public QObject
{
    Q_OBJECT
public:
    UserSelectionManager();
    // Deletes the combo box and the menu too unless a window took them.
    ~UserSelectionManager() override;

    ListViewComboBox* comboBox() const;
    QMenu* menu() const;
    // The selected user's id; -1 until one was selected.
    int selectedUser() const;

    // Lists the database's users now and on each of its user signals (not
    // owned).
    void setDatabase(ClientDb* db);
    // Selects and announces the user of the first row, when there is one.
    void selectFirstAvaliableUser();

    class UserSelectionManagerPrivate;

signals:
    void userSelected(int id);

private:
    UserSelectionManagerPrivate* d;
};
