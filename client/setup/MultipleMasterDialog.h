#pragma once

#include "ToplevelDialog.h"

#include <QList>
#include <QUuid>

#include <memory>

class Discovery;
class Ui_MultipleMasterDialog;

// The warning shown when a second player calls itself master: Yes keeps the
// master in use and tells the others to resign, No opens the master
// selection ("selectMaster"). It closes itself, and is deleted, when
// discovery finds or loses a master or a master it saw comes back.
class MultipleMasterDialog : public ToplevelDialog
{
    Q_OBJECT
public:
    MultipleMasterDialog(Discovery* discovery, QWidget* parent);
    ~MultipleMasterDialog() override;

    static bool haveInstance();

private slots:
    void onYes();
    void onNo();
    void onFoundMaster();
    void onLostMaster();
    void onFoundNode(QUuid node);

private:
    std::unique_ptr<Ui_MultipleMasterDialog> ui;
    Discovery* m_discovery;
    QList<QUuid> m_masters;

    static MultipleMasterDialog* m_instance;
};
