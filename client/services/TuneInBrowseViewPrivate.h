#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class AddRadioStationWidget;
class DCController;
class RadioTimeModel;
class RadioTimeResponse;
class TuneInBrowseView;

// The state of a TuneInBrowseView: the answer it shows, the model built from
// it (owned; a replaced model is deleted) and the page it belongs to.
class TuneInBrowseViewPrivate : public QObject
{
    Q_OBJECT
public:
    TuneInBrowseViewPrivate(TuneInBrowseView* view, AddRadioStationWidget* page);

    void setModel(RadioTimeModel* model);
    // Shows response once complete; finishedSlot builds the model.
    void watch(QSharedPointer<RadioTimeResponse> response, void (TuneInBrowseViewPrivate::*finishedSlot)());

    TuneInBrowseView* view;
    QPointer<DCController> controller;
    RadioTimeModel* model = nullptr;
    QSharedPointer<RadioTimeResponse> response;
    AddRadioStationWidget* page;

public slots:
    void popMe();
    void clicked(QModelIndex index);
    void activated(QModelIndex index);
    void activatedInner(QModelIndex index);
    void playRadioStation(QModelIndex index);
    void onBrowseFinished();
    void onSearchFinished();
    void onBrowseFailed();
    void refreshSavePresets();
};
