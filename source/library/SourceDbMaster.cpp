// SourceDb: availability and the link to the master (online, proposal, checks, loss).
#include "SourceDb.h"

#include "Application.h"
#include "LogQuote.h"
#include "Node.h"

#include <QDebug>
#include <QTimer>

#include <climits>

namespace {

// Only an integer answer decides: no answer, an error answer (both an
// invalid value) or any other kind of value says nothing.
bool integerAnswer(const QVariant& answer, int& value)
{
    // The master's integer may arrive in any of four widths or signs, so it is widened first and
    // narrowed only after the range check.
    switch (answer.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong wide = answer.toLongLong(&ok);
        // A value such as 3000000000 fits the wide type but not an int, and is refused rather than
        // cut down to a different id.
        if (!ok || wide < INT_MIN || wide > INT_MAX)
            return false;
        value = int(wide);
        return true;
    }
    default:
        return false;
    }
}

}

void SourceDb::setAvailable(bool on)
{
    // A repeated call with the same state must not announce the source offline twice or start a
    // second connection.
    if (on == available)
        return;
    available = on;
    if (on && initialised && masterNode)
        connectToMaster();
    // Going offline also drops masterNode, so a later switch back to available connects only after
    // setMaster has supplied a node again.
    if (!available)
        goOffline();
}

void SourceDb::goOffline()
{
    if (!masterNode)
        return;
    // Sent before disconnectFromMaster, which clears the node. The uuid identifies the library
    // here, so this works even when no masterSourceId was assigned.
    masterNode->call("sourceBecomeOffline", QVariantList {uuid.toString()});
    disconnectFromMaster();
}

void SourceDb::emitShouldBeDeleted()
{
    // Queued, so the connecting or proposing method that asks for the deletion can return before a
    // receiver acts on it.
    QMetaObject::invokeMethod(this, "shouldBeDeleted", Qt::QueuedConnection);
}

void SourceDb::setMaster(QSharedPointer<Node> node)
{
    if (masterNode) {
        // The old node's signals are cut first; a late disconnected from it would otherwise tear
        // down the link to the new node.
        QObject::disconnect(masterNode.data(), nullptr, this, nullptr);
        disconnectFromMaster();
    }
    masterNode = node;
    if (node) {
        connect(node.data(), &Node::disconnected, this, &SourceDb::onMasterDisconnect);
        if (initialised)
            connectToMaster();
    }
}

void SourceDb::connectToMaster()
{
    if (!masterNode) {
        qWarning() << "SourceDb::connectToMaster: invalid master node:"
                   << LogQuote::bounded(humanName());
        return;
    }
    // Reset before any early return, so each path that stops short leaves the source offline and
    // out of sync. Only an unanswered call sets reconnectOnCheck again.
    online = false;
    inSyncFlag = false;
    reconnectOnCheck = false;
    if (!available) {
        // An unavailable library is not announced, but a deletion on the master still has to reach
        // it. A missing answer converts to false and keeps the library.
        if (masterNode->synchronousCall("isSourceDeleted", QVariantList {uuid.toString()})
                .toBool()) {
            qWarning() << "SourceDb::connectToMaster: OFFLINE source was deleted on master!"
                       << LogQuote::bounded(humanName());
            emitShouldBeDeleted();
        } else {
            qWarning() << "SourceDb::connectToMaster: source not available, won't connect:"
                       << LogQuote::bounded(humanName());
        }
        return;
    }
    const QVariant answer = masterNode->synchronousCall(
        "sourceBecomeOnline", QVariantList {Application::id().toString(), uuid.toString(), stamp});
    int id = 0;
    if (!integerAnswer(answer, id)) {
        // Unanswered is not unknown: proposing now could make the master
        // hold the library twice. Ask again at the next online check.
        qWarning() << "SourceDb::connectToMaster: no answer from the master, will retry:"
                   << LogQuote::bounded(humanName());
        masterSourceId = -1;
        reconnectOnCheck = true;
        return;
    }
    masterSourceId = id;
    // With -3 the source stays offline, with no proposal, deletion or retry flag. The negative id
    // also keeps rename from calling the master.
    if (id == -3)
        return;
    if (id == -2) {
        qWarning() << "SourceDb::connectToMaster: source was deleted on master!"
                   << LogQuote::bounded(humanName());
        emitShouldBeDeleted();
        return;
    }
    // What remains, such as 0 or -1, leads to a proposal.
    if (id <= 0) {
        proposeToMaster();
        return;
    }
    online = true;
    // Known to the master: a stop after the proposal's answer may have left
    // the mark stored.
    if (acceptedStored)
        forgetAlreadyAccepted();
    masterNode->call("renameSourceOnMaster", QVariantList {masterSourceId, humanName()});
    // Stamps are compared for equality, not order: 7 here against 8 there resyncs just as 8
    // against 7 does. Until inSyncFlag is set, changes outside a batch are not sent one by one.
    const QVariant theirs = masterNode->synchronousCall("stampForSource", QVariantList {masterSourceId});
    if (theirs.toInt() == stamp)
        inSyncFlag = true;
    else
        beginResync();
}

void SourceDb::proposeToMaster()
{
    if (!masterNode) {
        qWarning() << "SourceDb::connectToMaster: invalid master node:"
                   << LogQuote::bounded(humanName());
        return;
    }
    QVariantMap data = proposalData();
    // Remembered because the flag is cleared before the call; an unusable answer puts it back, so
    // the next proposal carries the mark again.
    const bool accepted = alreadyAccepted;
    if (alreadyAccepted) {
        data["already-accepted"] = true;
        alreadyAccepted = false;
    }
    const QVariant answer = masterNode->synchronousCall(
        "proposeSource", QVariantList {Application::id().toString(), uuid.toString(), data});
    int r = 0;
    if (!integerAnswer(answer, r)) {
        // No answer, an error answer or no integer is no refusal: removing
        // the library (and its file) for it would lose the user's library
        // to a slow master. The next online check connects again.
        qWarning() << "SourceDb::proposeToMaster: no usable answer to the proposal, will retry:"
                   << LogQuote::bounded(humanName());
        alreadyAccepted = accepted;
        masterSourceId = -1;
        reconnectOnCheck = true;
        return;
    }
    // Answered: the master has made up its mind about the library.
    forgetAlreadyAccepted();
    if (r > 0) {
        masterSourceId = r;
        qDebug() << "SourceDb::proposeToMaster: proposed source okay, local id is" << r;
        // The source is not online yet. connectToMaster runs from the event loop, announces the
        // library again and then takes the path for a positive id.
        QTimer::singleShot(0, this, &SourceDb::connectToMaster);
    } else if (r == -2) {
        qWarning() << "SourceDb::proposeToMaster: proposed a source, but got should-delete, oh well";
        emitShouldBeDeleted();
    } else {
        qWarning() << "SourceDb::proposeToMaster: failed to propose source"
                   << LogQuote::bounded(humanName()) << "got" << r;
        // Set directly rather than through setAvailable, which would announce the source offline
        // and drop the node. confirmOnlineWithMaster does nothing from here on.
        available = false;
        emitShouldBeDeleted();
    }
}

void SourceDb::confirmOnlineWithMaster()
{
    if (!masterNode || !available)
        return;
    // The last connect or proposal got no usable answer, so there is no online state to confirm
    // and the whole connection is tried again.
    if (reconnectOnCheck) {
        connectToMaster();
        return;
    }
    masterNode->callWithCallback("sourceConfirmOnline2", QVariantList {uuid.toString()}, this,
                                 "gotOnlineCheck");
}

void SourceDb::gotOnlineCheck(QVariant answer)
{
    // The node may have gone between the call and its answer. An invalid answer converts to false
    // and so reconnects too.
    if (!masterNode || answer.toBool())
        return;
    qWarning().noquote() << QString("\"%1\"").arg(LogQuote::bounded(humanName()))
                         << "gotOnlineCheck: master reports us offline, will re-connect";
    connectToMaster();
}

void SourceDb::onMasterDisconnect()
{
    disconnectFromMaster();
}

void SourceDb::disconnectFromMaster()
{
    // Cleared first, so that the resync abort and the emptying of the queue below run with no node
    // to call.
    masterNode.clear();
    masterSourceId = -1;
    online = false;
    reconnectOnCheck = false;
    if (resyncing) {
        qWarning() << "sourceDb: disconnect in resync";
        abortResync();
    }
    emptySyncList();
    inSyncFlag = false;
}
