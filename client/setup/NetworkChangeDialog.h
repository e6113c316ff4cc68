#pragma once

#include "ToplevelDialog.h"

#include <memory>

class DCMainWindow;
class Discovery;
class Ui_NetworkChangeDialog;

// The warning shown when this computer has joined another network of
// players: the client must restart, and Quit ends it once the new master's
// database has been cloned.
class NetworkChangeDialog : public ToplevelDialog
{
    Q_OBJECT
public:
    NetworkChangeDialog(Discovery* discovery, DCMainWindow* window, QWidget* parent);
    ~NetworkChangeDialog() override;

    static bool haveInstance();

private slots:
    void onQuitButton();

private:
    std::unique_ptr<Ui_NetworkChangeDialog> ui;
    DCMainWindow* m_window;
    Discovery* m_discovery;

    static NetworkChangeDialog* m_instance;
};
