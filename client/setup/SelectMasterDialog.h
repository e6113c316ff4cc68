#pragma once

#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>

class Discovery;
class QListWidgetItem;
class Ui_SelectMasterDialog;

// Lists the players on the network with their master state and makes the
// one the user checks the master: every other player flagged "master" is
// told to resign, then, after a wait that lets them do so, the chosen one is
// told to take over. The list acts as a set of radio buttons, and the chosen
// player identifies itself while the page is open. Stand-alone in a dialog
// frame (Close, "Select a new Master", "Confirm Master"), or as the first-run
// wizard's master page, which drives changesToApply() and apply() itself.
class SelectMasterDialog : public QWidget
{
    Q_OBJECT
public:
    SelectMasterDialog(Discovery* discovery, QWidget* parent);
    ~SelectMasterDialog() override;

    static bool haveInstance();

    // The wizard's form: no Confirm, Close or "Select a new Master"; the
    // list is shown.
    void setFirstRun();
    bool changesToApply() const;

    // The wait between the resignations and the designation, in ms (10000;
    // tests shorten it).
    void setResignWait(int milliseconds);

public slots:
    // Carries out the choice; false when nothing was started (the chosen
    // player is gone, or the user declined).
    bool apply();

signals:
    void didSetMaster(bool done);
    void canApplyChanges();

private slots:
    void reload();
    void updateUi();
    void onItemChanged(QListWidgetItem* item);
    void onDesignateNew();

private:
    void updateIdentify(const QUuid& id);
    void updateItemsCheckState();
    void setButtonColor(QWidget* button, const QVariant& color);

    std::unique_ptr<Ui_SelectMasterDialog> ui;
    QUuid m_chosen;
    QUuid m_pending;
    QUuid m_identifying;
    Discovery* m_discovery;
    QString m_promptTemplate;
    QString m_stateTemplate;
    int m_masterCount = 0;
    bool m_firstRun = false;
    int m_resignWait = 10000;

    static SelectMasterDialog* m_instance;
};
