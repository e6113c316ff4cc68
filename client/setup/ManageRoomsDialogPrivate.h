#pragma once

#include "Ui_ManageRooms.h"

#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QSharedPointer>
#include <QVariant>

class Discovery;
class ManageRoomsDialog;
class Node;
class QComboBox;
class SetupRoomsModel;

// The room setup page's state and handlers: the selected room's node and
// line inputs as its player last listed them.
class ManageRoomsDialogPrivate : public QObject
{
    Q_OBJECT
public:
    // The audio output values: what "isDigitalOutEnabled" answers, and a
    // value of ours for an answer that is neither.
    enum OutputConfig { OutputAnalogue = 0, OutputDigital = 1, OutputInvalid = 3 };

    explicit ManageRoomsDialogPrivate(ManageRoomsDialog* dialog);
    ~ManageRoomsDialogPrivate() override;

    // Sets the form up on the page and selects the first room.
    void build(Discovery* discovery);

    void selectRoom(const QModelIndex& index);
    void updateUi();
    void gainChanged(QComboBox* combo);
    void setupGainCombo(QComboBox* combo, QString input);
    void setupOutputConfigCombo(QComboBox* combo);

    ManageRoomsDialog* dialog;
    int outputConfig = OutputInvalid;
    Ui_ManageRooms ui;
    SetupRoomsModel* model = nullptr;
    QSharedPointer<Node> node;
    QMap<QString, QVariant> inputs;
    bool showHardwareInfo = false;

public slots:
    void onCurrentRoomChanged(QModelIndex current, QModelIndex previous);
    void onToggleIdentify(bool on);
    void onEditNameFinished();
    void onEditInputNameFinished();
    void onChangedFrontGain();
    void onChangedRearGain();
    void onChangedOutputConfig();

private slots:
    // room: the id, as text, of the room asked.
    void gotInputs(QVariant room, QVariant reply);
    void gotOutputConfig(QVariant value);
    void gotDigitalOutEnabled(QVariant room, QVariant reply);
    void inputSourcesChanged(QString roomUuid);

private:
    // Shows the input's name and selects its gain preset; signals blocked.
    void showInput(const QString& id, QLineEdit* name, QComboBox* gain);
    bool haveRoom() const;
    // Whether a reply about that room is one about the selected room.
    bool isSelectedRoom(const QVariant& room) const;
    void askForInputs();
};
