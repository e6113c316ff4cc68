// The main window's side of the master: taking one into use and releasing
// it, the alerts shown while there is none, a second master, the master's
// messages and logging to a tracer.
#include "DCMainWindowPrivate.h"

#include "Application.h"
#include "ClientDb.h"
#include "ClientImageCache.h"
#include "DCController.h"
#include "DbReplicationClient.h"
#include "Discovery.h"
#include "FailedToPlayDialog.h"
#include "InputSourcesController.h"
#include "Logging.h"
#include "MessageHub.h"
#include "MessageInbox.h"
#include "NetworkConfigurationProbe.h"
#include "NetworkUtils.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Platform.h"
#include "ReplicationBackoff.h"
#include "Room.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>

namespace {

// A replica of a network holds a library to show; an empty one (a new
// client's, before its first clone) leaves the page blank.
bool replicaHoldsLibrary(const ClientDb* db)
{
    // The order of the tests matters: a null database is ruled out first, then one that is not
    // open, and only then is the network id asked for.
    return db && db->inited() && !db->networkId().isEmpty();
}

}

// Connects discovery, the alert timer and the network probe. A timeout starts the probe, the
// probe's completion calls onLostMasterNetworkRefresh(), and that chooses between the page for no
// network and the page for no master. Losing a master enters the same chain at the probe, without
// waiting for the timer.
void DCMainWindow::DCMainWindowPrivate::initMasterTracking()
{
    using namespace Settings;
    networkProbe = new NetworkConfigurationProbe(this);
    noMasterTimer = new QTimer(this);
    // The timer is not single-shot: it keeps starting the probe at this interval until one of the
    // handlers stops it.
    noMasterTimer->setInterval(getValue<int>(SECTION_DESKTOP + NO_MASTER_ALERT_TIMEOUT));
    connect(discovery, &Discovery::foundMaster, this, &DCMainWindowPrivate::onFoundMaster);
    connect(discovery, &Discovery::lostMaster, this, &DCMainWindowPrivate::onLostMaster);
    connect(discovery, &Discovery::foundDuplicateMaster, this, &DCMainWindowPrivate::onFoundDuplicateMaster);
    connect(discovery, &Discovery::tracerChanged, this, &DCMainWindowPrivate::onTracerChanged);
    connect(noMasterTimer, &QTimer::timeout, this, &DCMainWindowPrivate::onUpdateNetworkConfigurations);
    connect(networkProbe, &NetworkConfigurationProbe::updateCompleted, this,
            &DCMainWindowPrivate::onLostMasterNetworkRefresh);

    MessageHub* hub = MessageHub::instance();
    // The hub's messages become dialogs with no parent window. Having this as the context ends the
    // connection together with the window's private part.
    connect(hub, &MessageHub::infoDialogMessageReceived, this, [](QString title, QString text) {
        ShellPieces::instance()->information(nullptr, title, text);
    });
    connect(hub, &MessageHub::warningDialogMessageReceived, this, [](QString title, QString text) {
        ShellPieces::instance()->warning(nullptr, title, text);
    });

    // Before the first run has been completed, no alert about a missing master is scheduled.
    if (getValue<bool>(SECTION_DESKTOP + HAVE_FIRST_RUN))
        noMasterTimer->start();
}

void DCMainWindow::DCMainWindowPrivate::onFoundMaster()
{
    noMasterTimer->stop();
    // The master is fetched anew instead of arriving with the signal, so it can be null if it has
    // gone again by now. The alert timer has been stopped in either case.
    const QSharedPointer<Node> master = discovery->master();
    if (!master)
        return;
    // A master that states no minimum yields 0 here. With a stated minimum of 500, revision 499
    // gets the warning and revision 500 does not. The warning does not end the method: the master
    // is taken into use all the same.
    const int minimum = master->infoData(QStringLiteral("minimum-client-version")).toInt();
    if (Application::revision() < minimum) {
        qWarning() << "client version below master minimum version";
        ShellPieces::instance()->warning(nullptr, tr("Client update required"),
            tr("Your Orvane client is out of date, please upgrade to a newer version."));
    }
    // The database has to be set up first, because initWithMaster() hands it to the replication
    // client and to the controller, and releaseMaster() shut it down when the last master was
    // lost.
    initClientDb();
    initWithMaster(master);
}

void DCMainWindow::DCMainWindowPrivate::initWithMaster(QSharedPointer<Node> master)
{
    using namespace Settings;
    ClientImageCache::instance()->initWithMaster(master);

    // A master found again without being lost first replaces the old one.
    delete replicationClient;
    // Made once and then shared with each later replication client, so what it holds carries over
    // when a master is lost and found again.
    if (!replicationBackoff)
        replicationBackoff = QSharedPointer<ReplicationBackoff>::create();
    replicationClient = new DbReplicationClient(clientDb, replicationBackoff);
    // The signals connected up to setMaster() below are in place before the client has a master to
    // work with, so none of them can be missed if it reports at once.
    connect(replicationClient, &DbReplicationClient::cloneFailed, this,
            &DCMainWindowPrivate::onDbReplicationFailure);
    connect(replicationClient, &DbReplicationClient::didCloneDatabase, this, &DCMainWindowPrivate::onCloneDone);
    connect(replicationClient, &DbReplicationClient::masterUnreadable, this,
            &DCMainWindowPrivate::onMasterUnreadable);
    // The node taken as the master gave no answers as one at any address
    // that announced it: a replica of a network keeps its library shown;
    // an empty one (no network yet) would leave the page blank, which says
    // nothing: the page says so instead.
    connect(replicationClient, &DbReplicationClient::replicationStalled, this, [this] {
        if (replicaHoldsLibrary(clientDb))
            return;
        controller->showDCMainWindowMessage(tr("The master cannot be reached."));
    });
    // A download that failed leaves an empty replica empty: the page says
    // why, while the client tries again.
    connect(replicationClient, &DbReplicationClient::downloadFailed, this, [this] {
        if (replicaHoldsLibrary(clientDb))
            return;
        controller->showDCMainWindowMessage(
            tr("The library is empty: the master's database could not be downloaded. Trying "
               "again..."));
    });
    // Cleared for each master, so that the first clone failure with this one reaches the inbox. It
    // has to precede setMaster(), after which failures can be reported.
    cloneFailureNoticed = false;
    replicationClient->setMaster(master);

    // The controller gets the database before the master; releaseMaster() takes them away in the
    // opposite order.
    controller->setDatabase(clientDb);
    controller->setMaster(master);
    messageInbox->setMaster(master);
    watchReplicaWrites();

    // The room of last time is selected itself once its node is known: the
    // room selection's first available room would be any listed one.
    const QUuid lastRoom(getValue<QString>(SECTION_GENERAL + ROOM_NAME));
    // A stored value that is missing or is no valid id gives a null id and takes the other branch,
    // as does a room whose node is not known yet. That branch waits three seconds, which leaves
    // time for the node to turn up, before onNoLastRoomNode() decides.
    if (!lastRoom.isNull() && NodeFactory::instance()->getNode(lastRoom))
        selectRoom(lastRoom);
    else
        QTimer::singleShot(3000, this, &DCMainWindowPrivate::onNoLastRoomNode);

    onRoomChanged();
    // Somebody looking at the input sources keeps that page when a master appears; from any other
    // page the view goes to the albums.
    if (!qobject_cast<InputSourcesController*>(controller->currentViewController()))
        controller->showAlbums();
    // Sent last, so that whoever listens finds the controller, the inbox and the replication
    // client already set up.
    emit window->gotMaster();
}

void DCMainWindow::DCMainWindowPrivate::onLostMaster()
{
    qWarning() << "lost master, disconnecting";
    // The old master is let go before the probe starts, so the page that the probe's result brings
    // up is not followed by the clearing of the controller.
    releaseMaster();
    networkProbe->updateConfigurations();
}

void DCMainWindow::DCMainWindowPrivate::releaseMaster()
{
    // Undoes initWithMaster(). Those who use the master and the database are detached first, then
    // the replication client is deleted, and the database is shut down last, when neither the
    // controller nor the client holds it any more. An empty node pointer means no master.
    ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
    controller->setMaster(QSharedPointer<Node>());
    controller->setDatabase(nullptr);
    delete replicationClient;
    // The next initWithMaster() or a second release deletes this pointer again, which does no harm
    // when it is null.
    replicationClient = nullptr;
    if (clientDb)
        clientDb->shutdown();
}

void DCMainWindow::DCMainWindowPrivate::onUpdateNetworkConfigurations()
{
    // The result does not come back here: the probe's updateCompleted() signal leads to
    // onLostMasterNetworkRefresh().
    networkProbe->updateConfigurations();
}

void DCMainWindow::DCMainWindowPrivate::onLostMasterNetworkRefresh()
{
    using namespace Settings;
    // Tells a computer without a usable network from a network without a master, judging by the
    // interface whose index is in the settings.
    if (isThereAValidInterface(getValue<int>(SECTION_NETWORK + SSDP_IFACE_INDEX)))
        showNoMasterUi();
    else
        showNoNetworkUi();
}

void DCMainWindow::DCMainWindowPrivate::showNoNetworkUi()
{
    // While the first run is active it has the screen to itself; the timer is left as it is.
    if (ShellPieces::instance()->isFirstRunActive())
        return;
    noMasterTimer->stop();
    // A master may have been found while the probe was at work; the message must not cover its
    // library then.
    if (discovery->haveMaster())
        return;
    controller->showDCMainWindowMessage(
        tr("Trying to connect to your network... \n \nPlease move within range of your wireless "
           "network, use a wired network\n connection, or check your network settings."));
}

void DCMainWindow::DCMainWindowPrivate::showNoMasterUi()
{
    ShellPieces* pieces = ShellPieces::instance();
    if (pieces->isFirstRunActive())
        return;
    // With one of these dialogs open the page would get in the way of a choice being made. The
    // timer is started again, so the whole check is repeated one interval later.
    if (pieces->haveMasterSelectionDialog() || pieces->haveMultipleMasterDialog()
        || pieces->haveNetworkChangeDialog() || pieces->haveUpdateProgressDialog()) {
        noMasterTimer->start();
        return;
    }
    noMasterTimer->stop();
    if (discovery->haveMaster())
        return;
    const QString name = discovery->lastMasterName();
    // The name is worked into the sentence with its commas: a last master called Kitchen gives
    // "your master Pellor, named Kitchen, is plugged into", and with no known name the words close
    // up to "your master Pellor is plugged into".
    const QString named = name.isEmpty() ? QString() : tr(", named %1,").arg(name);
    controller->showDCMainWindowMessage(
        tr("Your master Pellor was not found. \n \nPlease ensure that your master Pellor%1 is "
           "plugged into the power,\nmaking sure that you are connected to your router using "
           "either a Powerline adapter or an Ethernet cable. \n \n If you wish to nominate a new "
           "master Pellor go to System->Choose Master...")
            .arg(named));
}

void DCMainWindow::DCMainWindowPrivate::onFoundDuplicateMaster(QUuid id)
{
    const QSharedPointer<Node> newMaster = NodeFactory::instance()->getNode(id);
    if (!newMaster) {
        // Discovery reported a node the factory no longer holds: there is
        // nobody to ask for its network.
        qWarning() << "onFoundDuplicateMaster(): no node for" << id.toString();
        return;
    }
    const QString name = newMaster->name();
    // Three network ids are compared below: that of the newcomer, of the current master and of the
    // replica. The last two are empty when there is no current master or no database, and an
    // answer that holds no text also counts as empty.
    const QString newId = newMaster->synchronousCall(QStringLiteral("networkId"), {}).toString();
    const QSharedPointer<Node> current = discovery->master();
    const QString currentId
        = current ? current->synchronousCall(QStringLiteral("networkId"), {}).toString() : QString();
    const QString databaseId = clientDb ? clientDb->networkId() : QString();
    qWarning() << "onFoundDuplicateMaster(): New master networkId: " << newId;
    qWarning() << "onFoundDuplicateMaster(): Current master networkId: " << currentId;
    qWarning() << "onFoundDuplicateMaster(): Database networkId: " << databaseId;
    // Suppose the replica belongs to network A. A newcomer of A is a second master of the same
    // network, and so is treated a newcomer of B while the current master still answers with an
    // id. A newcomer of B with no id from a current master means that this computer has moved to
    // another network. Two empty ids compare as equal and lead to the first case.
    if (newId == databaseId || !currentId.isEmpty()) {
        qWarning() << "onFoundDuplicateMaster: new master found;" << name;
        showMultipleMasterUi();
    } else {
        showNetworkChangeUi();
    }
}

void DCMainWindow::DCMainWindowPrivate::showMultipleMasterUi()
{
    ShellPieces* pieces = ShellPieces::instance();
    if (pieces->isFirstRunActive())
        return;
    // The user is already choosing a master. This dialog is not queued for later: the timer leads
    // back to the check for a missing master, not to here.
    if (pieces->haveMasterSelectionDialog()) {
        noMasterTimer->start();
        return;
    }
    noMasterTimer->stop();
    pieces->showMultipleMasterDialog(discovery);
}

void DCMainWindow::DCMainWindowPrivate::showNetworkChangeUi()
{
    ShellPieces* pieces = ShellPieces::instance();
    if (pieces->isFirstRunActive())
        return;
    // The local source is stopped before the user is asked about the new network, but not during a
    // first run, which has returned above.
    pieces->stopLocalSource();
    noMasterTimer->stop();
    pieces->showNetworkChangeDialog(discovery, window);
}

void DCMainWindow::DCMainWindowPrivate::onCloneDone()
{
    // Remembered as well as acted on, because the two events can come in either order:
    // quitOnClone() quits at once when the clone is already done, and otherwise the wish to quit
    // is found here when it completes.
    cloneDone = true;
    if (quitWhenCloned)
        QCoreApplication::quit();
}

void DCMainWindow::DCMainWindowPrivate::onDbReplicationFailure(QString text)
{
    // Every failure is logged, including those that are kept out of the inbox below.
    qWarning() << "onDbReplicationFailure:" << text;
    // The client tries again after each failure: the inbox hears of the
    // first of a master only.
    if (cloneFailureNoticed)
        return;
    cloneFailureNoticed = true;
    messageInbox->postLocalMessage(ClientMessage::createCriticalNotice(
        tr("unable to join the Orvane network"), tr("unable to join the Orvane network: %1").arg(text)));
}

void DCMainWindow::DCMainWindowPrivate::onMasterUnreadable()
{
    // With a library the replica stays and is shown, the notice over it
    // saying why it is not brought up to date; without one the page that
    // waits for it says why the wait goes on.
    if (!replicaHoldsLibrary(clientDb)) {
        controller->showDCMainWindowMessage(tr("The master's database could not be read."));
        return;
    }
    // The label is made by buildSplitter(); without it there is nowhere to put the notice.
    if (!replicaNotice)
        return;
    replicaNotice->setText(tr("The master's database could not be read: the library shown is the "
                              "one this computer had, until your master Pellor's can be read."));
    replicaNotice->show();
}

// Has to be called for each new replication client, since the connections belong to that object
// and go when it is deleted. It starts by hiding a notice that may be left over from the previous
// master.
void DCMainWindow::DCMainWindowPrivate::watchReplicaWrites()
{
    onReplicaWritten();
    connect(replicationClient, &DbReplicationClient::localWriteFailed, this,
            &DCMainWindowPrivate::onLocalWriteFailed);
    // Being in sync and having completed a clone both mean that the replica is up to date again,
    // so either one takes the notice away. The completed clone also goes to onCloneDone(),
    // independently of this.
    connect(replicationClient, &DbReplicationClient::inSync, this, &DCMainWindowPrivate::onReplicaWritten);
    connect(replicationClient, &DbReplicationClient::didCloneDatabase, this,
            &DCMainWindowPrivate::onReplicaWritten);
}

void DCMainWindow::DCMainWindowPrivate::onLocalWriteFailed(QString error, bool diskFull)
{
    // The library shown is the replica the client has: this computer's disk,
    // not the master, keeps it from being brought up to date.
    const QString text = diskFull
        ? tr("This computer's disk is full: the library cannot be brought up to date with your "
             "master Pellor until space is freed on it.")
        : tr("The library could not be written to this computer's disk (%1): it cannot be brought "
             "up to date with your master Pellor.")
              .arg(error);
    // The error text is used only when the disk is not full; a full disk has a message of its own
    // that says what to do. The label is shared with onMasterUnreadable(), so the later of the two
    // notices replaces the earlier.
    if (!replicaNotice)
        return;
    replicaNotice->setText(text);
    replicaNotice->show();
}

void DCMainWindow::DCMainWindowPrivate::onReplicaWritten()
{
    if (replicaNotice)
        replicaNotice->hide();
}

bool DCMainWindow::DCMainWindowPrivate::isFromCurrentRoom(const ClientMessagePtr& message) const
{
    // Without a node the room is nobody's: no message is the current room's.
    const QSharedPointer<Node> node = roomNode();
    // The ids are compared as text, so the origin has to be written exactly as QUuid::toString()
    // writes it, braces included.
    return node && message->origin() == node->id().toString();
}

void DCMainWindow::DCMainWindowPrivate::onNewMessage(ClientMessagePtr message)
{
    // Messages of other rooms open no dialog here; they are not removed from the inbox either.
    if (!message || !isFromCurrentRoom(message))
        return;
    // Code 402 is put to the user at once and answered through onMessageClicked(), codes 400 and
    // 401 open the failed-to-play dialog, and any other code passes without a reaction here.
    const int code = message->code();
    if (code == 402) {
        qWarning() << "DCMainWIndow::onNewMessage: => notice: " << message->subject();
        onMessageClicked(message);
    } else if (code == 400 || code == 401) {
        qWarning() << "DCMainWIndow::onNewMessage: => saw failed-to-play message from the current room";
        auto* dialog = new FailedToPlayDialog(messageInbox, message);
        // show() returns at once, so this handler does not wait for the user, and a further
        // failure can open another dialog beside this one.
        dialog->show();
    }
}

void DCMainWindow::DCMainWindowPrivate::onMessageClicked(ClientMessagePtr message)
{
    ShellPieces* pieces = ShellPieces::instance();
    const int style = message->style();
    // The answer sent back unless the user declines; messages that are merely shown are accepted
    // with it as well.
    QString tag = QStringLiteral("yes");
    // Styles 1 to 3 are questions with Yes and No, where anything other than Yes counts as no.
    // Every other style, 0 or 4 for instance, is shown as plain information.
    if (style >= 1 && style <= 3) {
        const QMessageBox::StandardButton answer = pieces->question(window, message->subject(),
            message->body(), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            tag = QStringLiteral("no");
    } else {
        pieces->information(window, message->subject(), message->body());
    }
    // Reached on every path, after a No too: the tag carries the answer, and accepting is what
    // delivers it to the inbox.
    messageInbox->accept(message->uuid(), tag);
}

void DCMainWindow::DCMainWindowPrivate::onMessageDeleted(ClientMessagePtr)
{
}

void DCMainWindow::DCMainWindowPrivate::onTracerChanged()
{
    const QHostAddress host = discovery->traceHost();
    // Logging is redirected first, so that the lines below, which identify this computer and its
    // settings, go to the new host.
    logToHost(host, discovery->tracePort());
    // The local address is the one that belongs to the route to that host, and the hardware
    // address logged below is looked up from it. On a computer with several interfaces both
    // therefore describe the same one.
    const QHostAddress local = localAddressForHost(host);
    qDebug() << "starting logging:" << computerName() << "version=" << Application::version()
             << "IP=" << local.toString() << "on" << hardwareAddressForLocal(local);
    // Without noquote() the dump would be written in quotation marks with its line breaks escaped.
    qDebug().noquote() << Settings::dumpStorageInfo();
}

void DCMainWindow::DCMainWindowPrivate::checkVersionsMatch()
{
    const QSharedPointer<Node> source = window->localSourceNode();
    // A source that is not running is given a text in place of a version. It does not match the
    // client's version, so the message appears in this case too, with "Not running" as the source
    // version.
    const QString sourceVersion = source
        ? source->synchronousCall(QStringLiteral("softwareVersion"), {}).toString()
        : QStringLiteral("Not running");
    const QString ours = Application::softwareVersion();
    // The versions are compared as text and must be identical: 1.2 and 1.2.0 would count as
    // different.
    if (sourceVersion == ours)
        return;
    ShellPieces::instance()->critical(window, QString(), tr("Version mismatch."),
        tr("Desktop Client and Desktop Source versions are not the same.\n \nDesktop Version: "
           "%1\nSource Version: %2\n \nPlease contact Orvane support")
            .arg(ours, sourceVersion));
}
