#pragma once

#include "ListView.h"

#include <QList>
#include <QPointer>

class Room;
class Spinner;
class UPnPCDContainer;
class UPnPCDObject;

// One page of a media server's content: the children of a container, or
// search results in their place. Double-clicking a container opens it as a
// new page (drill); double-clicking an item asks for it to be played.
class DLNAContainerPage : public ListView
{
    Q_OBJECT
    Q_PROPERTY(QString PageName READ pageName)
public:
    DLNAContainerPage(Room* room, UPnPCDContainer* container);

    // The bread crumb's label: the container's title.
    QString pageName() const;
    UPnPCDContainer* shownContainer() const { return container; }
    Spinner* busyIndicator() const { return spinner; }

    void showSearchResults(QList<UPnPCDObject*> results);
    void cancelSearch();
    void buildModel();

    // Albums, tracks and playlists, and containers that hold a music track.
    static bool isPlayable(UPnPCDObject* obj);

signals:
    void drill(QWidget* child);
    void pop();
    void play(UPnPCDObject* obj);

private slots:
    void itemClicked(QModelIndex index);
    void itemDoubleClicked(QModelIndex index);
    void itemPlay(QModelIndex index);
    void hideSpinner();
    void onTrackChanged();
    void fitRows();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showModel(QAbstractItemModel* model);
    // The model's column widths, the ones before the last narrowed alike
    // when the page is too narrow for them, so that the last column stays
    // in sight.
    void fitColumns();
    UPnPCDObject* objectAt(const QModelIndex& index) const;

    UPnPCDContainer* container;
    Spinner* spinner = nullptr;
    QPointer<Room> room;
};
