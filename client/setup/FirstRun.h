#pragma once

#include "ToplevelDialog.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class AddUserDialog;
class DCController;
class Discovery;
class ManageRoomsDialog;
class PellorsUpdateDialog;
class SelectMasterDialog;
class ShareMusicDialog;
class Ui_FirstRunShell;

// The wizard a new installation runs before the client opens: a welcome
// text, then the master, the players' firmware, the rooms, the users and the
// music libraries to share, each page one of the client's setup widgets in
// its first-run form. Accepted, it marks the first run as done
// (desktop/done-first-run); quit, it runs again at the next start.
class FirstRun : public ToplevelDialog
{
    Q_OBJECT
public:
    FirstRun(QWidget* parent, Discovery* discovery, DCController* controller);
    ~FirstRun() override;

    // Whether the first run was completed (desktop/done-first-run).
    static bool haveFirstRun();
    // Whether a wizard is one of the application's top-level widgets.
    static bool isActive();

public slots:
    // Marks the first run as done and ends the wizard with 1.
    void accept() override;

private slots:
    void onNext();
    void onBack();
    void quit();
    void onDidSetMaster();
    void onSelectMasterCanApply();
    void onAddUserCanApply();
    void onUpdatesRunning();
    void onImportApplyingChanged();
    void onFoundMaster();
    void onLostMaster();

private:
    void loadPage(const QString& name);
    void setPage(QWidget* page);
    QWidget* createPage(const QString& name);
    void setButtons(const QString& nextText, bool next, bool back);

    std::unique_ptr<Ui_FirstRunShell> ui;
    QWidget* m_page = nullptr;
    Discovery* m_discovery;
    DCController* m_controller;
    // The current page's name first, the earlier ones behind it, newest
    // first; the welcome page is always last.
    QList<QString> m_history;
    QPointer<SelectMasterDialog> m_masterPage;
    QPointer<PellorsUpdateDialog> m_updatePage;
    QPointer<ManageRoomsDialog> m_roomsPage;
    QPointer<AddUserDialog> m_userPage;
    QPointer<ShareMusicDialog> m_importPage;
};
