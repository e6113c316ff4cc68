#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWeakPointer>
#include <QWidget>

class BaseMusicLibrary;
class DCController;
class Discovery;
class MusicLibrary;
class MusicLibraryWidget;
class NetworkShareStep;
class Node;
class PendingMusicLibrary;
class QTimer;
class QVBoxLayout;
class SignalRateLimiter;
class Spinner;
class Ui_ShareMusic;

// The "Music Libraries" page: every music library the master knows, one row
// each, this computer's iTunes library offered while the local desktop
// source has not registered it, folders, iTunes libraries and network shares
// added to the local source, access removed, a library's import report, and
// the pending changes applied row by row once all rooms have paused. Shown
// in a dialog of its own or as a step of the first-run wizard.
class ShareMusicDialog : public QWidget
{
    Q_OBJECT
public:
    ShareMusicDialog(DCController* controller, QWidget* parent);
    ~ShareMusicDialog() override;

    // Runs the page modally in a dialog frame (minimum 600 x 450), then
    // deletes both.
    static void runModal(Discovery* discovery, DCController* controller);

    // Binds the page to discovery; the owner calls it right after
    // construction. The master is subscribed to only if there is one now.
    void setDiscovery(Discovery* d);
    // The first-run wizard's form: no Apply or Close, the report page
    // returns with "Return to Music Libraries".
    void setFirstRun();
    bool changesToApply() const;
    bool isApplying() const;

signals:
    void canApplyChanged();
    void applyingChanged();

public slots:
    void onAdd();
    void onRemove();
    void onReport();
    void onBack();
    void onLinkActivated(QString url);
    void apply();
    // Also the master's notification.
    void sourcesChanged();

private slots:
    void updateUi();
    void libraryApplyingChanged();
    void checkApplyNext();
    void refreshSources();
    void doRefreshSources();
    void gotFindSource(QVariant userData, QVariant sourceId);
    void gotSourcesList(QVariant sourcesList);
    void onLibraryClicked();
    void onLibraryDeleted(QObject* object);
    void gotLibraryReport(QVariant reportData);
    void onReportTimeout();
    void makeNetConnectionComplete(QString path, bool success);
    void onSync();
    void hideSpinner();

private:
    MusicLibraryWidget* addLibrary(BaseMusicLibrary* library);
    // The description of a folder, iTunes library or share chosen on the
    // page; false when the user cancelled the share's credentials.
    bool newLibraryDescription(const QString& folder, QVariantMap* map);
    QString addStartFolder() const;
    void cancelApplying();
    void updateLibrariesPage(bool localSource);
    // thisComputer: the library's source runs on this computer.
    void fillReport(const QVariantMap& report, bool thisComputer);
    // Tells the user why the report asked for shows nothing.
    void tellNoReport(const QString& why);

    DCController* controller;
    bool firstRun = false;
    Ui_ShareMusic* ui;
    Discovery* discovery = nullptr;
    QMap<QString, MusicLibrary*> libraries;
    QPointer<PendingMusicLibrary> localITunesLibrary;
    QPointer<MusicLibraryWidget> selectedRow;
    QList<MusicLibraryWidget*> rows;
    QString iTunesPersistentId;
    bool applying = false;
    // Set until the user confirms Apply: a library's progress report must not
    // start a pending row without the pause question.
    bool applyStopped = true;
    // How often each row was started since the user last confirmed Apply.
    QHash<MusicLibraryWidget*, int> startsThisRun;
    QVBoxLayout* rowsLayout = nullptr;
    SignalRateLimiter* refreshLimiter;
    QString availableText;
    NetworkShareStep* shareStep;
    Spinner* spinner = nullptr;
    int libraryCount = -1;
    // The report asked for and not yet answered: its library's uuid and
    // name, and the time it is given (the library call time-out).
    QString reportAskedId;
    QString reportAskedName;
    QTimer* reportTimer;
    QWeakPointer<Node> subscribedMaster;
};
