#pragma once

#include "We7Widget.h"
#include "ui_We7.h"

#include "VariantModelRoleInfo.h"

#include <QModelIndex>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class InternetCheck;
class QAbstractItemView;
class QTabBar;
class Spinner;
class VariantTableModel;
class We7Controller;
class We7Delegate;

// The we7 page's state, its lists' models and the slots its widgets and
// the we7 client are connected to. Owned by the page.
class We7Widget::We7WidgetPrivate : public QObject
{
    Q_OBJECT
public:
    We7WidgetPrivate(We7Widget* page, DCController* controller);
    ~We7WidgetPrivate() override;
    // Builds the page and makes its first requests; run once the page holds
    // its private part.
    void start();

    // A track is junk when its title shows it is a cover version sold as
    // the original (karaoke, "in the style of" ...).
    static bool isTrackJunk(const QString& title);
    // Removes the junk tracks, keeping the order of the rest.
    static void filterJunkTracks(QVariantList& tracks);

    DCController* controller;
    We7Widget* page;
    Ui_We7 ui;
    QTimer refreshTimer;
    QPointer<Spinner> spinner;
    QTabBar* tabBar = nullptr;
    InternetCheck* internetCheck;
    QString lastStoredUsername;
    We7Delegate* topTracksDelegate = nullptr;
    We7Delegate* topAlbumsDelegate = nullptr;
    We7Delegate* topArtistsDelegate = nullptr;

public slots:
    // Spinner and tabs.
    void showSpinner();
    void hideSpinner();
    void showSearchResults();
    void showTicks(int index);
    void clearTopMusicSelections();
    void onSearchCategoryChanged(QString category);
    void resetTabs(int);

    // Sign-in.
    void loginComplete(bool success);
    bool showSignIn();
    void signout();
    void resetLogin();
    void signInPellor();
    void updateSignInUi();

    // Charts.
    void refresh();

    // Internet check.
    void checkInternetConnection();
    void onCheckAnswered(const QString& errorText);
    void onCheckFailed();
    void onCheckConnected();

    // Selection and play.
    void itemPlay(QModelIndex index);
    void onTopMusicAlbumSelected(QModelIndex index);
    void onRecentMusicAlbumSelected(QModelIndex index);
    void onSearchAlbumSelected(QModelIndex index);
    void onSearchArtistSelected(QModelIndex index);
    void onArtistAlbumList(QModelIndex index);
    void onStationSelected(QModelIndex index);
    void onSearchSelected(QModelIndex index);
    void onPlaylistSelected(QModelIndex index);
    void onRowSelected(QModelIndex index);
    void getTracksForStation(QString id, QVariantMap data);
    void getTracksForPlaylist(QString id, QVariantMap data);

    // Reply handlers.
    void createTopMusicModels(QVariantList tracks);
    void createTopAlbumsModel(QVariantList albums);
    void createTopArtistsModel(QVariantList artists);
    void createRecentReleasesModel(QVariantList albums);
    void createRadioStationsModels(QVariantList radioStations);
    void createDecadeRadioStationModels(QVariantList radioStations);
    void createAnAlbumModel(QVariantList albumList);
    void createRecentAlbumTracksModel(QVariantList albumList);
    void createSearchAlbumModel(QVariantList albumList);
    void createTopArtistAlbumsModel(QVariantList albumList);
    void createSearchArtistAlbumsModel(QVariantList albumList);
    void createSearchModel(QVariant data, QString category);
    void extendSearchModel(QVariant data);
    void createChartModel(QString chartid, QVariantList data);
    void createUserRadioStationModel(QVariant data);
    void createUserPlaylistsModel(QVariant data);

    // Model builders.
    VariantTableModel* createTracksModel(QVariantList data);
    VariantTableModel* createAlbumsModel(QVariantList data);
    VariantTableModel* createArtistsModel(QVariantList data);
    VariantTableModel* createAlbumTracksModel(QVariantList data);
    VariantTableModel* createRadioModel(QVariantList data);
    VariantTableModel* createArtistAlbumModel(QVariantList data);

public:
    void tryLogin();

private:
    We7Controller* we7() const;
    // The guards of a play-out: a single user selected (else the message
    // box with that text) and signed in to we7 (else the sign-in dialog).
    bool canPlay();
    bool singleUserSelected(const QString& allUsersText);
    bool signedIn();
    // Hands a we7 stream description to the players of the room.
    void playInRoom(const QVariantMap& description);
    // A one-column model over the rows, owned by the page.
    VariantTableModel* createModel(const QString& nameKey, const QList<VariantModelRoleInfo>& roles,
                                   const QVariant& rows);
    // The same with the role of the id answered last by "trackId".
    VariantTableModel* createCommonModel(const QString& nameKey, QList<VariantModelRoleInfo> roles,
                                         const QVariantList& rows);
    // Puts the model on the view and deletes the view's previous model later.
    void setViewModel(QAbstractItemView* view, VariantTableModel* model);
    // As setViewModel, for the lists whose selection clears the other top lists.
    void setTopMusicModel(QAbstractItemView* view, VariantTableModel* model);
    void drillDown(QWidget* page);
    void connectWe7();
    void connectLists();
    QList<We7Delegate*> makeDelegates();
};
