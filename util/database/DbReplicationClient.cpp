#include "DbReplicationClient.h"

#include "CloneDownload.h"
#include "CloneOpening.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbReplicationCall.h"
#include "DbReplicationListener.h"
#include "LogQuote.h"
#include "Node.h"
#include "ReplicatedDb.h"
#include "ReplicationBackoff.h"
#include "ReplicationSettings.h"
#include "Settings.h"
#include "TransactionException.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString BATCH_NAME = QStringLiteral("db replication");
const int CLONE_PORT = 50003;
const int FIRST_RETRY_MS = 500;
// The longest a node moved to another address of the master takes to
// connect there or to give up (its connect time-out is 20 s): the attempt
// after the move waits for its connection, at most this long.
const int OTHER_ADDRESS_WAIT_MS = 30000;
const int CLONE_CHUNK = 1024 * 1024;
// The clone's write-back to disk is started every this many bytes, so that
// the fsync before it takes the database's name waits only for the tail.
const qint64 CLONE_FLUSH_STEP = 4 * 1024 * 1024;
// At most this much of the clone is hashed and written in one turn of the
// event loop: from a fast master the connection never runs dry, and one
// turn took the whole file (200 MB: a third of a second of a still window).
const qint64 CLONE_TURN_BYTES = 4 * 1024 * 1024;

// A revision as the master sends it: a whole number from 0 to the largest
// the replica stores. Converted blindly, 2^70 or 1e308 would become some
// revision of the compiler's choosing, and the replica would be cloned
// against it again and again.
bool readRevision(const QVariant& value, int* revision)
{
    constexpr qint64 LARGEST = std::numeric_limits<int>::max();
    bool ok = false;
    qint64 whole = -1;
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        whole = value.toLongLong(&ok);
        break;
    case QMetaType::ULongLong:
        ok = value.toULongLong() <= quint64(LARGEST);
        whole = ok ? qint64(value.toULongLong()) : -1;
        break;
    case QMetaType::Double: {
        const double number = value.toDouble();
        ok = std::isfinite(number) && number >= 0 && number <= double(LARGEST)
             && number == std::floor(number);
        whole = ok ? qint64(number) : -1;
        break;
    }
    case QMetaType::QString:
        whole = value.toString().toLongLong(&ok, 10);
        break;
    default:
        break;
    }
    if (!ok || whole < 0 || whole > LARGEST)
        return false;
    *revision = int(whole);
    return true;
}

// A column value as the row operations can bind it; lists and maps are no
// column values.
bool isColumnValue(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

}

DbReplicationClient::DbReplicationClient(ReplicatedDb* database,
                                         QSharedPointer<ReplicationBackoff> backoff)
    : QObject(nullptr)
    , m_database(database)
    , m_backoff(backoff ? backoff : QSharedPointer<ReplicationBackoff>::create())
    , m_digest(QCryptographicHash::Md5)
{
    m_maxRequestRows = std::max(
        1, Settings::getValue<int>(Settings::SECTION_DATABASE + Settings::MAX_REQUEST_ROWS));
    m_timeoutMs = std::max(
        1, Settings::getValue<int>(Settings::SECTION_DATABASE + Settings::REPLICATION_TIMEOUT));
    m_maxCloneSize = std::max(
        0, Settings::getValue<int>(Settings::SECTION_DATABASE + Settings::MAX_CLONE_SIZE));
    m_retryDelayMs = std::clamp(
        Settings::getValue<int>(Settings::SECTION_DATABASE + Settings::REPLICATION_RETRY_DELAY), 1,
        MAX_RETRY_DELAY_MS);
    m_setbackTimer.setSingleShot(true);
    // A coarse timer may fire up to 5% early: the wait is a minimum.
    m_setbackTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_setbackTimer, &QTimer::timeout, this, &DbReplicationClient::retryAfterSetback);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &DbReplicationClient::retry);
    m_cloneTimer.setSingleShot(true);
    connect(&m_cloneTimer, &QTimer::timeout, this, &DbReplicationClient::onCloneStalled);
}

DbReplicationClient::~DbReplicationClient()
{
    // Whoever deletes the client also decides about the replica.
    m_replicaClosedForClone = false;
    if (m_master)
        disconnectFromMaster();
    stopClone();
}

bool DbReplicationClient::isCloning() const
{
    return m_cloneReply != nullptr || m_opening != nullptr;
}

int DbReplicationClient::setbacks() const
{
    return m_backoff->setbacks();
}

// --- connecting ---------------------------------------------------------

void DbReplicationClient::setMaster(QSharedPointer<Node> node)
{
    if (node == m_master)
        return;
    if (m_master)
        disconnectFromMaster();
    m_master = node;
    m_failed = false;
    m_retries = 0;
    m_downloadFailures = 0;
    if (m_master) {
        // The setbacks with this master stay, whichever client had them.
        m_backoff->forMaster(m_master->id());
        // Found again, the master may have a new file.
        masterMayHaveChanged(QStringLiteral("connected to it anew"));
        connectToMaster();
    }
}

void DbReplicationClient::connectToMaster(bool afterWait)
{
    if (!m_listener) {
        m_listener = new DbReplicationListener(this);
        connect(m_listener, &DbReplicationListener::changed, this,
                &DbReplicationClient::databaseChanged);
        connect(m_listener, &DbReplicationListener::quickChanges, this,
                &DbReplicationClient::databaseQuickChanges);
        m_master->addSubscriber(m_listener);
        connect(m_master.data(), &Node::disconnected, this,
                &DbReplicationClient::onMasterDisconnected);
        connect(m_master.data(), &Node::connected, this, &DbReplicationClient::onMasterConnected);
        connect(m_master.data(), &Node::error, this, &DbReplicationClient::onMasterError);
    }

    // A master that does not answer has no network id: nothing is decided
    // on an empty one (it would always mismatch and clone).
    const QVariant id = m_master->synchronousCall(QStringLiteral("networkId"), QVariantList());
    const QString text = id.toString();
    if (!id.isValid() || text.isEmpty()) {
        m_masterChecked = false;
        scheduleRetry(RetryStep::Connect, QStringLiteral("the master gave no network id"));
        return;
    }
    m_masterNetworkId = text;
    m_masterChecked = true;
    m_retries = 0;
    m_backoff->forNetwork(m_masterNetworkId);
    // Found again while a wait after setbacks with it runs: the rest of the
    // wait first, as the client that set it would have waited. A wait that
    // ran out meanwhile is served: the attempt after it is this one.
    if (!afterWait && m_backoff->waitOver())
        afterWait = true;
    const qint64 left = afterWait ? 0 : m_backoff->remainingWait();
    if (left > 0) {
        qWarning() << "DbReplicationClient: waiting" << left
                   << "ms more after setbacks with this master";
        m_setbackStep = RetryStep::Connect;
        m_setbackTimer.start(int(left));
        return;
    }
    m_backoff->endWait();
    if (m_database && m_database->inited() && m_database->networkId() == m_masterNetworkId) {
        checkForUpdates();
        return;
    }
    qWarning() << "DbReplicationClient: connectToMaster: network UUID mismatch";
    // Once the wait is over the clone goes ahead; otherwise a master cloned
    // before without a change set since (its file keeps disagreeing with its
    // answers) waits first.
    if (afterWait)
        beginCloneDatabase();
    else
        requestClone(QStringLiteral("the master's network id differs from the replica's"));
}

void DbReplicationClient::checkForUpdates()
{
    const QVariant revision
        = m_master->synchronousCall(QStringLiteral("currentDbRevision"), QVariantList());
    // No answer is no revision: read as 0 it would look like a master behind
    // the replica and start a clone.
    if (!revision.isValid()) {
        scheduleRetry(RetryStep::CheckForUpdates, QStringLiteral("the master gave no revision"));
        return;
    }
    int value = 0;
    if (!readRevision(revision, &value)) {
        setback(QStringLiteral("the master's revision %1 is none a database holds")
                    .arg(LogQuote::bounded(revision.toString(), 40)),
                RetryStep::CheckForUpdates);
        return;
    }
    m_masterRevision = value;
    m_backoff->revisionHeard(value);
    getChanges();
}

void DbReplicationClient::disconnectFromMaster()
{
    m_retryTimer.stop();
    m_setbackTimer.stop();
    dropCall();
    if (m_busy)
        rollBackBatch();
    forgetChangesInFlight();
    // The old master's notifications must not drive the replica any more.
    if (m_master) {
        if (m_listener)
            m_master->removeSubscriber(m_listener);
        QObject::disconnect(m_master.data(), nullptr, this, nullptr);
    }
    delete m_listener;
    m_listener = nullptr;
    stopClone();
    m_masterChecked = false;
}

void DbReplicationClient::scheduleRetry(RetryStep step, const QString& reason)
{
    m_retryStep = step;
    if (++m_retries > MAX_RETRIES
        && moveToOtherAddress(QStringLiteral("no answers as the master after %1 attempts: %2")
                                  .arg(MAX_RETRIES)
                                  .arg(reason)))
        return;
    if (m_retries > MAX_RETRIES) {
        qWarning() << "DbReplicationClient: giving up after" << MAX_RETRIES
                   << "attempts, waiting for the master:" << reason;
        m_retries = 0;
        emit replicationStalled(reason);
        return;
    }
    const int delay = FIRST_RETRY_MS << (m_retries - 1);
    qWarning() << "DbReplicationClient:" << reason << "- trying again in" << delay << "ms";
    m_retryTimer.start(delay);
}

bool DbReplicationClient::moveToOtherAddress(const QString& reason)
{
    // Another host announcing the master's id (a player's settings copied
    // to it, or on purpose) may be the one the node reached: before
    // waiting, the master is looked for at the other address that announced
    // it. Its connection starts the next attempt.
    if (!m_master || !m_master->tryOtherAddress())
        return false;
    qWarning() << "DbReplicationClient:" << reason << "- trying another address of the master";
    m_retries = 0;
    m_downloadFailures = 0;
    m_failed = false;
    m_masterChecked = false;
    m_setbackTimer.stop();
    // The setbacks were the other host's: the master starts with none.
    m_backoff->otherHost();
    m_retryStep = RetryStep::Connect;
    m_retryTimer.start(OTHER_ADDRESS_WAIT_MS);
    return true;
}

void DbReplicationClient::setback(const QString& reason, RetryStep step, bool mastersFault,
                                  bool unreadable)
{
    // An unreadable file's wait doubles with such files alone; a master
    // that shows it may have changed cuts it short.
    const int delay = unreadable ? m_backoff->addUnreadable(
                          int(std::min<qint64>(qint64(m_retryDelayMs) * UNREADABLE_WAIT_FACTOR,
                                               MAX_RETRY_DELAY_MS)),
                          MAX_RETRY_DELAY_MS, m_retryDelayMs)
                                 : m_backoff->addSetback(m_retryDelayMs, MAX_RETRY_DELAY_MS);
    qWarning() << "DbReplicationClient:" << reason << "- trying again in" << delay << "ms";
    m_setbackStep = step;
    m_setbackTimer.start(delay);
    if (unreadable && m_backoff->waitCut())
        reportCut(QStringLiteral("heard while the file came"));
    if (mastersFault && (unreadable || m_backoff->setbacks() == SETBACKS_BEFORE_NOTICE))
        emit masterUnreadable(reason);
}

void DbReplicationClient::localSetback(const QString& reason, RetryStep step)
{
    // Nothing the master did: its record of setbacks stays as it is, and
    // the wait is short, as space freed on the disk is not announced.
    const int delay = int(std::min<qint64>(qint64(LOCAL_FIRST_RETRY_MS) << std::min(m_localFailures, 20),
                                           LOCAL_MAX_RETRY_MS));
    ++m_localFailures;
    qWarning() << "DbReplicationClient:" << reason << "- trying again in" << delay << "ms";
    m_setbackStep = step;
    m_setbackTimer.start(delay);
}

void DbReplicationClient::masterMayHaveChanged(const QString& sign)
{
    if (m_backoff->masterMayHaveChanged(m_retryDelayMs))
        reportCut(sign);
}

void DbReplicationClient::reportCut(const QString& sign)
{
    const qint64 left = m_backoff->remainingWait();
    qWarning().noquote() << "DbReplicationClient: the master's file could not be read; it may have"
                         << "changed since:" << sign << "- trying again in" << left << "ms";
    if (m_setbackTimer.isActive())
        m_setbackTimer.start(int(left));
}

void DbReplicationClient::requestClone(const QString& reason)
{
    // The wait after an unreadable file was for this clone.
    if (m_backoff->takeCloneOwed()) {
        beginCloneDatabase();
        return;
    }
    // A master whose file disagrees with its answers would otherwise be
    // downloaded again at once, each time.
    if (m_backoff->setbacks() > 0 || m_backoff->clonedSinceChanges()
        || m_backoff->cloneAbandoned()) {
        setback(reason, RetryStep::Clone);
        return;
    }
    beginCloneDatabase();
}

void DbReplicationClient::retryAfterSetback()
{
    if (!m_master || m_busy || isCloning())
        return;
    m_failed = false;
    m_backoff->endWait();
    if (m_setbackStep == RetryStep::Clone) {
        beginCloneDatabase();
    } else if (m_setbackStep == RetryStep::CheckForUpdates && m_masterChecked && m_database
               && m_database->inited()) {
        checkForUpdates();
    } else {
        connectToMaster(true);
    }
}

void DbReplicationClient::retry()
{
    if (!m_master || m_failed || m_busy || isCloning())
        return;
    if (m_retryStep == RetryStep::Connect || !m_masterChecked)
        connectToMaster();
    else
        checkForUpdates();
}

void DbReplicationClient::onMasterConnected()
{
    masterMayHaveChanged(QStringLiteral("connected to it anew"));
    // Back after a lost connection: the waiting attempt need not wait longer.
    if (m_retryTimer.isActive()) {
        m_retryTimer.stop();
        retry();
    }
}

void DbReplicationClient::onMasterDisconnected()
{
    if (m_call)
        abandonChanges(QStringLiteral("lost the connection to the master"));
}

void DbReplicationClient::onMasterError()
{
    // The node drops the callback of an error answer; the request it was
    // waiting for will never be answered.
    if (m_call)
        abandonChanges(QStringLiteral("the master answered %1 with an error").arg(m_call->method()));
}

// --- deciding what to do ------------------------------------------------

void DbReplicationClient::getChanges()
{
    if (m_busy || m_failed || !m_masterChecked || isCloning() || m_setbackTimer.isActive()
        || !m_database || !m_database->inited())
        return;
    const int ours = m_database->currentRevision();
    const int theirs = m_masterRevision;
    if (ours > theirs) {
        qWarning() << "DbReplicationClient: getChanges: our rev is higher than master" << ours
                   << theirs;
        // The database of one network does not go back: a stamp below ours
        // is asked again after a while, and a master that keeps to it is
        // cloned.
        const QString reason = QStringLiteral("the master's revision %1 is below ours, %2")
                                   .arg(theirs)
                                   .arg(ours);
        if (!m_backoff->behind()) {
            m_backoff->setBehind(true);
            setback(reason, RetryStep::CheckForUpdates);
        } else {
            m_backoff->setBehind(false);
            requestClone(reason);
        }
        return;
    }
    m_backoff->setBehind(false);
    if (!m_pendingQuickChanges.isEmpty()) {
        m_busy = true;
        m_currentChanges = m_pendingQuickChanges;
        m_quickInFlight = m_pendingQuickChanges;
        m_pendingQuickChanges.clear();
        beginApplyChanges(true);
        return;
    }
    if (ours == theirs) {
        // Nothing to fetch: a clone owed after a wait is owed no more.
        m_backoff->takeCloneOwed();
        emit inSync();
        return;
    }
    m_busy = true;
    startCall(QStringLiteral("getChangesForRevisions"), QVariantList {ours, theirs},
              &DbReplicationClient::gotChanges);
}

void DbReplicationClient::databaseChanged(QVariant value)
{
    int newRevision = 0;
    if (!readRevision(value, &newRevision)) {
        qWarning() << "DbReplicationClient: databaseChanged: not a revision:"
                   << LogQuote::of(value, 40);
        return;
    }
    m_masterRevision = newRevision;
    if (m_backoff->revisionHeard(newRevision))
        masterMayHaveChanged(QStringLiteral("revision %1 announced").arg(newRevision));
    // Waiting after failures: the attempt at the end of the wait reads the
    // master's revision afresh.
    if (m_setbackTimer.isActive())
        return;
    m_retries = 0;
    if (!m_masterChecked) {
        // The master is back while the client was waiting to connect.
        if (!isCloning() && !m_retryTimer.isActive()) {
            m_retryStep = RetryStep::Connect;
            retry();
        }
        return;
    }
    m_retryTimer.stop();
    getChanges();
}

void DbReplicationClient::databaseQuickChanges(QVariantMap changeDict)
{
    if (!m_database || !m_database->inited())
        return;
    mergeChanges(m_pendingQuickChanges, changeDictFromVariant(changeDict, m_database->tableCount()));
    getChanges();
}

// --- requests -------------------------------------------------------------

void DbReplicationClient::startCall(const QString& method, const QVariantList& params,
                                    void (DbReplicationClient::*handler)(QVariant))
{
    dropCall();
    if (!m_master->isConnected()) {
        abandonChanges(QStringLiteral("the master is not connected"));
        return;
    }
    DbReplicationCall* call = new DbReplicationCall(method, m_timeoutMs, this);
    m_call = call;
    connect(call, &DbReplicationCall::answered, this, [this, call, handler](QVariant value) {
        if (call != m_call)
            return;
        m_call = nullptr;
        call->deleteLater();
        (this->*handler)(value);
    });
    connect(call, &DbReplicationCall::timedOut, this, &DbReplicationClient::onCallTimedOut);
    m_master->callWithCallback(method, params, call, "onAnswer");
}

void DbReplicationClient::dropCall()
{
    if (!m_call)
        return;
    DbReplicationCall* call = m_call;
    m_call = nullptr;
    call->disconnect(this);
    // Deleted later: this may run inside one of its signals. Until then the
    // node may still hand it the answer, which goes nowhere.
    call->deleteLater();
}

void DbReplicationClient::onCallTimedOut()
{
    if (!m_call)
        return;
    abandonChanges(
        QStringLiteral("no answer to %1 within %2 ms").arg(m_call->method()).arg(m_timeoutMs));
}

void DbReplicationClient::rollBackBatch()
{
    if (!m_batchOpen)
        return;
    m_batchOpen = false;
    // A replica shut down or gone has rolled the batch back already.
    if (m_database && m_database->databasePrivate()->batch)
        m_database->abortBatch();
}

void DbReplicationClient::forgetChangesInFlight()
{
    m_busy = false;
    m_currentChanges.clear();
    m_rowsLeftOut.clear();
    if (!m_quickInFlight.isEmpty()) {
        ChangeDict back = m_quickInFlight;
        mergeChanges(back, m_pendingQuickChanges);
        m_pendingQuickChanges = back;
        m_quickInFlight.clear();
    }
}

void DbReplicationClient::abandonChanges(const QString& reason)
{
    qWarning() << "DbReplicationClient:" << reason << "- rolling back to revision"
               << (m_database && m_database->inited() ? m_database->currentRevision() : -1);
    dropCall();
    rollBackBatch();
    forgetChangesInFlight();
    emit changesAbandoned(reason);
    scheduleRetry(RetryStep::CheckForUpdates, reason);
}

void DbReplicationClient::writeFailed(const QString& reason)
{
    const LocalWriteError local = replicaDiskError();
    if (!local.isNull()) {
        diskWriteFailed(QStringLiteral("row write failed: %1").arg(reason), local);
        return;
    }
    qWarning() << "DbReplicationClient: row write failed:" << reason
               << "- rolling back and cloning the master's database";
    dropCall();
    rollBackBatch();
    m_busy = false;
    m_currentChanges.clear();
    m_rowsLeftOut.clear();
    m_quickInFlight.clear();
    requestClone(QStringLiteral("a row write failed: %1").arg(reason));
}

void DbReplicationClient::diskWriteFailed(const QString& what, const LocalWriteError& error)
{
    qWarning() << "DbReplicationClient:" << what << "- this computer's disk:" << error.text
               << "- keeping the replica at revision"
               << (m_database && m_database->inited() ? m_database->currentRevision() : -1);
    dropCall();
    rollBackBatch();
    forgetChangesInFlight();
    emit localWriteFailed(error.text, error.diskFull);
    localSetback(QStringLiteral("%1: %2").arg(what, error.text), RetryStep::CheckForUpdates);
}

LocalWriteError DbReplicationClient::replicaDiskError() const
{
    if (!m_database)
        return LocalWriteError();
    return LocalWriteError::ofSql(m_database->databasePrivate()->lastFailure);
}

void DbReplicationClient::clearReplicaFailure()
{
    if (m_database && m_database->databasePrivate()->lastFailure.isValid())
        m_database->databasePrivate()->lastFailure = QSqlError();
}

// --- change sets ----------------------------------------------------------

void DbReplicationClient::gotChanges(QVariant v)
{
    if (m_failed || !m_busy || !m_database || !m_database->inited())
        return;
    emit changesReceived();
    const QVariantMap answer = v.toMap();
    const bool valid = answer.value(QStringLiteral("valid")).toBool();
    bool lowerOk = false;
    bool upperOk = false;
    const int lower = answer.value(QStringLiteral("lower")).toInt(&lowerOk);
    const int upper = answer.value(QStringLiteral("upper")).toInt(&upperOk);
    const int ours = m_database->currentRevision();
    if (!valid) {
        qWarning() << "DbReplicationClient: gotChanges: the master has no changes from revision"
                   << ours;
        m_busy = false;
        requestClone(QStringLiteral("the master has no changes from revision %1").arg(ours));
        return;
    }
    if (!lowerOk || lower != ours) {
        qWarning() << "lower range of response is not correct: got" << lower << "but we are at"
                   << ours;
        m_busy = false;
        requestClone(QStringLiteral("a change set from revision %1, not ours, %2")
                         .arg(answer.value(QStringLiteral("lower")).toString())
                         .arg(ours));
        return;
    }
    // A change set that ends where it starts would be fetched forever.
    if (!upperOk || upper <= lower) {
        abandonChanges(QStringLiteral("change set from %1 ends at %2")
                           .arg(lower)
                           .arg(answer.value(QStringLiteral("upper")).toString()));
        return;
    }
    m_targetRevision = upper;
    if (upper > m_masterRevision)
        m_masterRevision = upper;
    m_currentChanges
        = changeDictFromVariant(answer.value(QStringLiteral("tables")), m_database->tableCount());
    beginApplyChanges(false);
}

void DbReplicationClient::beginApplyChanges(bool quick)
{
    m_quick = quick;
    m_rowsLeftOut.clear();
    if (!m_database || !m_database->inited()) {
        abandonChanges(QStringLiteral("the replica is closed"));
        return;
    }
    // Another batch open on the engine would take these writes into it.
    if (m_database->databasePrivate()->batch) {
        abandonChanges(QStringLiteral("another batch is open on the replica"));
        return;
    }
    try {
        m_database->beginBatch(BATCH_NAME);
    } catch (const TransactionException& e) {
        abandonChanges(QStringLiteral("could not begin the batch: %1").arg(e.message()));
        return;
    }
    m_batchOpen = true;
    applyChangesStep();
}

void DbReplicationClient::applyChangesStep()
{
    if (!m_busy || !m_batchOpen)
        return;
    if (!m_database || !m_database->inited()) {
        abandonChanges(QStringLiteral("the replica closed during a change set"));
        return;
    }
    while (!m_currentChanges.isEmpty()) {
        // Tables in ascending id; within a table the deletes first, so that
        // a rowid deleted and inserted again, or a (source, sourceId) that a
        // new row takes over, is not lost or refused as a duplicate.
        const int table = m_currentChanges.firstKey() >> 8;
        const int deleteKey = changeKey(table, ChangeDelete);
        if (m_currentChanges.contains(deleteKey)) {
            const RowSet rows = m_currentChanges.take(deleteKey);
            clearReplicaFailure();
            for (const qint64 rowid : rows) {
                if (!m_database->deleteTableRow(table, rowid)) {
                    writeFailed(QStringLiteral("delete of row %1 of table %2").arg(rowid).arg(table));
                    return;
                }
            }
            continue;
        }
        const int key = m_currentChanges.firstKey();
        const int opcode = key & 0xff;
        const RowSet& rows = m_currentChanges[key];
        const int count = std::min(m_maxRequestRows, rows.size());
        m_requestedTable = table;
        m_requestedOpcode = opcode;
        m_requestedIds = rows.mid(0, count);
        QVariantList ids;
        ids.reserve(count);
        for (const qint64 rowid : qAsConst(m_requestedIds))
            ids.append(rowid);
        startCall(QStringLiteral("getRowData"), QVariantList {table, QVariant(ids)},
                  opcode == ChangeInsert ? &DbReplicationClient::gotInsertRows
                                         : &DbReplicationClient::gotUpdateRows);
        return;
    }
    endApplyChanges();
}

void DbReplicationClient::gotInsertRows(QVariant v)
{
    insertOrUpdateKernel(v, ChangeInsert);
}

void DbReplicationClient::gotUpdateRows(QVariant v)
{
    insertOrUpdateKernel(v, ChangeUpdate);
}

void DbReplicationClient::insertOrUpdateKernel(QVariant v, int opcode)
{
    if (m_failed || !m_database || !m_database->inited()) {
        qDebug() << "insertOrUpdateKernel: failed or DB not-inited, abandoning";
        return;
    }
    if (!m_busy || !m_batchOpen)
        return;
    const QVariantMap answer = v.toMap();
    bool tableOk = false;
    const int table = answer.value(QStringLiteral("table")).toInt(&tableOk);
    // Rows of another table than the one asked for would land in the wrong
    // place, or in one that is not part of the change set.
    if (!tableOk || table == 0 || table != m_requestedTable || opcode != m_requestedOpcode) {
        abandonChanges(QStringLiteral("row answer for table %1, asked for table %2")
                           .arg(answer.value(QStringLiteral("table")).toString())
                           .arg(m_requestedTable));
        return;
    }
    const int key = changeKey(table, opcode);
    RowSet asked = m_requestedIds;
    RowSet& pending = m_currentChanges[key];
    // Taken out of the key's set in one pass once the answer is read: one
    // by one, each removal would shift the whole set (a large change set
    // would cost its size squared).
    RowSet answered;
    answered.reserve(asked.size());
    // The answer is checked whole before anything is written, so that the
    // next request can go out while these rows are written.
    // Each row is kept as the answer's entry (its id first), shared with the
    // answer: the values are written from it, not copied out of it.
    QVector<QPair<qint64, QList<QVariant>>> toWrite;
    const QVariantList rows = answer.value(QStringLiteral("rows")).toList();
    toWrite.reserve(rows.size());
    for (const QVariant& entry : rows) {
        QVariantList row = entry.toList();
        bool idOk = false;
        const qint64 rowid = row.isEmpty() ? 0 : row.constFirst().toLongLong(&idOk);
        // Only rows that were asked for, each once: anything else is not part
        // of the change set.
        if (!idOk || !std::binary_search(asked.cbegin(), asked.cend(), rowid)) {
            qWarning() << "DbReplicationClient: ignoring a row of table" << table
                       << "that was not asked for:" << (row.isEmpty() ? QVariant() : row.constFirst());
            continue;
        }
        rowSetRemove(asked, rowid);
        rowSetInsert(answered, rowid);
        if (!m_rowsLeftOut.isEmpty())
            m_rowsLeftOut.remove(rowid);
        if (row.size() < 2)
            continue;
        if (!std::all_of(row.cbegin() + 1, row.cend(), isColumnValue)) {
            writeFailed(QStringLiteral("row %1 of table %2 holds a value that is no column value")
                            .arg(rowid)
                            .arg(table));
            return;
        }
        toWrite.append(qMakePair(rowid, std::move(row)));
    }
    rowSetMake(answered);
    rowSetSubtract(pending, answered);
    // A row is asked for again until an answer holds it, each answer that
    // leaves it out counted.
    for (const qint64 rowid : qAsConst(asked)) {
        const int leftOut = ++m_rowsLeftOut[rowid];
        if (leftOut > MAX_ROW_REQUESTS) {
            writeFailed(QStringLiteral("row %1 of table %2 left out of %3 answers")
                            .arg(rowid)
                            .arg(table)
                            .arg(leftOut));
            return;
        }
    }
    if (!asked.isEmpty())
        qWarning() << "DbReplicationClient: the master left out" << asked.size() << "rows of table"
                   << table << "- asking again";

    // Which rows exist already, asked once for the whole answer: the rows of
    // one answer are distinct, so writing one does not change it for another.
    RowSet ids;
    ids.reserve(toWrite.size());
    for (const auto& row : qAsConst(toWrite))
        ids.append(row.first);
    std::sort(ids.begin(), ids.end());
    RowSet existing;
    clearReplicaFailure();
    if (!m_database->existingRows(table, ids, existing)) {
        writeFailed(QStringLiteral("could not read the rows of table %1").arg(table));
        return;
    }

    if (pending.isEmpty()) {
        m_currentChanges.remove(key);
        m_rowsLeftOut.clear();
        if (!writeRows(table, toWrite, existing))
            return;
        applyChangesStep();
        return;
    }
    // More rows of this table and opcode: the next request goes out first,
    // and the master prepares its answer while these rows are written. The
    // order of the writes stays that of the change set.
    applyChangesStep();
    if (!m_busy || !m_batchOpen || !m_database || !m_database->inited())
        return;
    writeRows(table, toWrite, existing);
}

bool DbReplicationClient::writeRows(int table, const QVector<QPair<qint64, QList<QVariant>>>& rows,
                                    const RowSet& existing)
{
    clearReplicaFailure();
    for (const auto& row : rows) {
        const bool written = std::binary_search(existing.cbegin(), existing.cend(), row.first)
                                 ? m_database->updateRowEntry(table, row.first, row.second)
                                 : m_database->insertRowEntry(table, row.first, row.second);
        if (!written) {
            writeFailed(QStringLiteral("row %1 of table %2").arg(row.first).arg(table));
            return false;
        }
    }
    return true;
}

void DbReplicationClient::endApplyChanges()
{
    if (!m_database || !m_database->inited()) {
        abandonChanges(QStringLiteral("the replica closed during a change set"));
        return;
    }
    const int before = m_database->currentRevision();
    clearReplicaFailure();
    if (!m_quick) {
        m_database->setRevision(m_targetRevision);
        if (m_database->currentRevision() != m_targetRevision) {
            const LocalWriteError local = replicaDiskError();
            if (!local.isNull()) {
                diskWriteFailed(QStringLiteral("could not store revision %1").arg(m_targetRevision),
                                local);
                return;
            }
            abandonChanges(QStringLiteral("could not store revision %1").arg(m_targetRevision));
            return;
        }
    }
    m_batchOpen = false;
    const bool committed = m_database->endBatch();
    if (!committed) {
        // The engine rolled the batch back: the replica is still at its
        // revision; the changes are fetched again.
        m_batchOpen = false;
        const LocalWriteError local = replicaDiskError();
        if (!local.isNull()) {
            diskWriteFailed(QStringLiteral("the replica could not commit the change set; still at "
                                           "revision %1")
                                .arg(before),
                            local);
            return;
        }
        abandonChanges(QStringLiteral("the replica refused to commit the change set; still at "
                                      "revision %1")
                           .arg(before));
        return;
    }
    m_busy = false;
    m_quickInFlight.clear();
    m_rowsLeftOut.clear();
    m_retries = 0;
    m_localFailures = 0;
    if (!m_quick) {
        // The replica follows the master again.
        m_backoff->followedChanges();
    }
    getChanges();
}

// --- cloning --------------------------------------------------------------

void DbReplicationClient::beginCloneDatabase()
{
    dropCall();
    m_retryTimer.stop();
    rollBackBatch();
    m_busy = false;
    m_currentChanges.clear();
    m_rowsLeftOut.clear();
    // The clone holds everything the master has; quick changes heard before
    // it are in it.
    m_pendingQuickChanges.clear();
    m_quickInFlight.clear();

    emit willCloneDatabase();
    // The replica stays open, its library shown, until the clone is
    // verified and takes its place: a clone that fails (a full disk, a
    // download cut short) leaves the replica the client has as it was.
    stopClone();
    removeStaleClones();

    const QString target = dbFilePath();
    if (!m_master) {
        doCloneFailure(tr("download failed:") + QStringLiteral("no master"));
        return;
    }
    // The download goes to a file of its own beside the database, which
    // replaces the database only once it is complete and verified.
    m_cloneFile = new QTemporaryFile(cloneFilePattern());
    if (!m_cloneFile->open()) {
        const LocalWriteError error = LocalWriteError::ofFile(*m_cloneFile);
        qWarning() << "DbReplicationClient::beginCloneDatabase: failed to open db file for writing:"
                   << target << error.text;
        doCloneFailure(tr("couldn't write to user data directory"), error);
        return;
    }
    m_digest.reset();
    m_cloneBytes = 0;
    m_cloneFlushStarted = 0;
    m_cloneAbort.clear();
    m_cloneWriteFailed = false;
    m_cloneWriteError = LocalWriteError();

    m_backoff->cloneStarted();
    CloneDownload* reply = new CloneDownload(m_master->address().toString(), CLONE_PORT,
                                             QStringLiteral("/database"), this);
    m_cloneReply = reply;
    connect(reply, &CloneDownload::readyRead, this, &DbReplicationClient::onCloneReadyRead);
    connect(reply, &CloneDownload::finished, this, &DbReplicationClient::onCloneFinished);
    connect(reply, &CloneDownload::downloadProgress, this, &DbReplicationClient::onCloneProgress);
    reply->start();
    m_cloneTimer.start(m_timeoutMs);
}

void DbReplicationClient::onCloneReadyRead()
{
    CloneDownload* reply = qobject_cast<CloneDownload*>(sender());
    if (!reply || reply != m_cloneReply || !m_cloneAbort.isEmpty() || m_cloneWriteFailed)
        return;
    m_cloneTimer.start(m_timeoutMs);
    writeCloneBytes(CLONE_TURN_BYTES);
}

void DbReplicationClient::continueCloneWrite()
{
    m_cloneWritePosted = false;
    if (m_cloneReply && m_cloneAbort.isEmpty() && !m_cloneWriteFailed)
        writeCloneBytes(CLONE_TURN_BYTES);
}

bool DbReplicationClient::writeCloneBytes(qint64 budget)
{
    CloneDownload* reply = m_cloneReply;
    if (!reply || !m_cloneFile)
        return false;
    const qint64 announced = reply->contentLength();
    const QString tooLarge
        = QStringLiteral("the master's database is larger than %1 bytes").arg(m_maxCloneSize);
    if (announced > m_maxCloneSize)
        m_cloneAbort = tooLarge;
    // Hashed and written as it comes, through one buffer kept for the whole
    // download: a fresh block per read costs more in page faults than the
    // hashing and writing.
    if (m_cloneChunk.size() != CLONE_CHUNK)
        m_cloneChunk.resize(CLONE_CHUNK);
    qint64 taken = 0;
    while (m_cloneAbort.isEmpty() && !m_cloneWriteFailed && reply->bytesAvailable() > 0) {
        if (taken >= budget) {
            // The rest in a later turn, the window drawn between.
            if (!m_cloneWritePosted) {
                m_cloneWritePosted = true;
                QMetaObject::invokeMethod(this, &DbReplicationClient::continueCloneWrite, Qt::QueuedConnection);
            }
            break;
        }
        const qint64 got = reply->read(m_cloneChunk.data(), CLONE_CHUNK);
        if (got <= 0)
            break;
        taken += got;
        m_cloneBytes += got;
        if (m_cloneBytes > m_maxCloneSize) {
            m_cloneAbort = tooLarge;
            break;
        }
        m_digest.addData(m_cloneChunk.constData(), int(got));
        // Straight to the file: a write that a full disk cuts short is
        // reported by the file with no cause ("Unknown error").
        const LocalWriteError error = writeWhole(m_cloneFile->handle(), m_cloneChunk.constData(), got);
        if (!error.isNull()) {
            qWarning() << "DbReplicationClient: writing the clone failed:" << error.text;
            m_cloneWriteError = error;
            m_cloneWriteFailed = true;
        }
    }
    if (!m_cloneWriteFailed && m_cloneBytes - m_cloneFlushStarted >= CLONE_FLUSH_STEP
        && m_cloneFile->flush()) {
        // Started, not waited for: the disk writes while the rest arrives.
        ::sync_file_range(m_cloneFile->handle(), m_cloneFlushStarted,
                          m_cloneBytes - m_cloneFlushStarted, SYNC_FILE_RANGE_WRITE);
        m_cloneFlushStarted = m_cloneBytes;
    }
    if (m_cloneAbort.isEmpty() && !m_cloneWriteFailed)
        return true;
    endCloneDownload(reply);
    return false;
}

void DbReplicationClient::endCloneDownload(CloneDownload* reply)
{
    QObject::disconnect(reply, &CloneDownload::readyRead, this,
                        &DbReplicationClient::onCloneReadyRead);
    // From the event loop: abort() emits finished at once, inside this call.
    QMetaObject::invokeMethod(reply, &CloneDownload::abort, Qt::QueuedConnection);
}

void DbReplicationClient::onCloneStalled()
{
    if (!m_cloneReply || !m_cloneAbort.isEmpty())
        return;
    m_cloneAbort = QStringLiteral("no data from the master for %1 ms").arg(m_timeoutMs);
    endCloneDownload(m_cloneReply);
}

void DbReplicationClient::onCloneProgress(qint64 received, qint64 total)
{
    emit cloneProgress(received, total);
}

void DbReplicationClient::onCloneFinished()
{
    CloneDownload* reply = qobject_cast<CloneDownload*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (reply != m_cloneReply)
        return;
    m_backoff->cloneEnded();
    m_cloneTimer.stop();
    if (m_cloneAbort.isEmpty() && !m_cloneWriteFailed && !reply->hasError())
        writeCloneBytes(std::numeric_limits<qint64>::max());
    m_cloneReply = nullptr;
    m_cloneChunk = QByteArray();
    if (m_cloneFile && !m_cloneWriteFailed && !m_cloneFile->flush()) {
        m_cloneWriteError = LocalWriteError::ofFile(*m_cloneFile);
        qWarning() << "DbReplicationClient: writing the clone failed:" << m_cloneWriteError.text;
        m_cloneWriteFailed = true;
    }
    if (m_cloneWriteFailed) {
        doCloneFailure(tr("couldn't write to user data directory"), m_cloneWriteError);
        return;
    }

    QString error = m_cloneAbort;
    const int status = reply->statusCode();
    const qint64 announced = reply->contentLength();
    if (error.isEmpty() && reply->hasError())
        error = reply->errorString();
    if (error.isEmpty() && status != 200)
        error = QStringLiteral("HTTP status %1").arg(status);
    if (error.isEmpty() && announced >= 0 && announced != m_cloneBytes)
        error = QStringLiteral("the body ended after %1 of %2 bytes")
                    .arg(m_cloneBytes)
                    .arg(announced);
    if (!error.isEmpty()) {
        qWarning() << "DbReplicationClient::onCloneFinished: error cloning master DB" << error;
        doCloneFailure(tr("download failed:") + error);
        return;
    }
    // An empty file is no database: opened, it would be made a new, empty
    // replica of the master's network.
    if (m_cloneBytes == 0) {
        qWarning() << "DbReplicationClient::onCloneFinished: the master's database is empty";
        doCloneFailure(tr("database file is corrupted"));
        return;
    }
    if (!reply->hasHeader(QStringLiteral("Content-MD5"))) {
        qWarning() << "DbReplicationClient::onCloneFinished: missing Content-MD5 header on HTTP "
                      "response";
        doCloneFailure(tr("unable to verify database"));
        return;
    }
    const QByteArray expected = reply->header(QStringLiteral("Content-MD5"));
    const QByteArray digest = m_digest.result();
    if (digest.toBase64() != expected) {
        qWarning() << "onCloneFinished: checksum mismatch!";
        qWarning() << QString::fromLatin1(digest.toBase64());
        qWarning() << QString::fromLatin1(expected);
        qWarning() << QString::fromLatin1(digest.toHex());
        doCloneFailure(tr("unable to verify database"));
        return;
    }

    // Verified against the master's digest: synced and checked off this
    // thread beside the database, which stays open meanwhile; only a file
    // found usable takes its place.
    if (!m_database) {
        stopClone();
        return;
    }
    auto* opening = new CloneOpening(m_cloneFile, dbFilePath(), m_database->preparation(), this);
    m_cloneFile = nullptr;
    m_opening = opening;
    connect(opening, &CloneOpening::finished, this, [this, opening] {
        opening->deleteLater();
        if (opening != m_opening)
            return;
        m_opening = nullptr;
        if (!opening->synced()) {
            const LocalWriteError error = opening->error();
            qWarning() << "DbReplicationClient::onCloneFinished: could not write the clone to disk:"
                       << error.text;
            doCloneFailure(tr("couldn't write to user data directory"), error);
            return;
        }
        const PreparedFile checked = opening->prepared();
        if (!checked.usable()) {
            // The master's own file is broken (its digest matched): the
            // replica the client has stays open and shown.
            const QString kept
                = m_database && m_database->inited() && !m_database->networkId().isEmpty()
                ? QStringLiteral("keeping the replica")
                : QStringLiteral("no replica yet");
            if (!checked.intact)
                qWarning().noquote()
                    << "DbReplicationClient::onCloneFinished: the master's database failed "
                       "its integrity check;"
                    << kept;
            else
                qWarning().noquote()
                    << "DbReplicationClient::onCloneFinished: the master's database "
                       "lacks what the client reads;"
                    << kept + QLatin1Char(':') << checked.lacking.join(QStringLiteral(", "));
            opening->discard();
            doCloneFailure(tr("database file is corrupted"), LocalWriteError(), CloneFault::Unreadable);
            return;
        }
        if (!m_database) {
            opening->discard();
            stopClone();
            return;
        }
        // Only now does the replica let go of its file, for the clone to
        // take its place.
        m_replicaClosedForClone = m_database->inited();
        m_database->shutdown();
        if (!opening->place()) {
            const LocalWriteError error = opening->error();
            qWarning() << "DbReplicationClient::onCloneFinished: could not put the clone in place:"
                       << dbFilePath() << error.text;
            doCloneFailure(tr("couldn't write to user data directory"), error);
            return;
        }
        m_replicaClosedForClone = false;
        finishClone(opening->prepared());
    });
}

void DbReplicationClient::finishClone(const PreparedFile& prepared)
{
    if (!m_database)
        return;
    m_database->adoptPrepared(prepared);
    if (!m_database->init()) {
        qWarning() << "DbReplicationClient::onCloneFinished: failed to open/init database";
        doCloneFailure(tr("database file is corrupted"), LocalWriteError(),
                       CloneFault::UnreadableInPlace);
        return;
    }
    m_backoff->cloned();
    m_downloadFailures = 0;
    m_localFailures = 0;
    if (m_database->currentRevision() == 0) {
        const QVariant id = m_master->synchronousCall(QStringLiteral("networkId"), QVariantList());
        // No answer now: the id the master gave at connect, never an empty one.
        const QString text = id.isValid() && !id.toString().isEmpty() ? id.toString()
                                                                       : m_masterNetworkId;
        m_database->EVIL_setNetworkId(text);
    }
    emit didCloneDatabase();
    checkForUpdates();
}

void DbReplicationClient::stopClone()
{
    m_cloneTimer.stop();
    // An opening under way ends on its own: its result is not used, and a
    // file it has not yet renamed is not put in place.
    delete m_opening.data();
    if (m_cloneReply) {
        CloneDownload* reply = m_cloneReply;
        m_cloneReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_cloneChunk = QByteArray();
    delete m_cloneFile; // a temporary file removes itself
    m_cloneFile = nullptr;
    if (m_replicaClosedForClone) {
        m_replicaClosedForClone = false;
        // A failed or abandoned clone never costs the replica the client
        // has: closed for a clone that did not take its place, it opens
        // again as it was.
        if (m_database && !m_database->inited() && !m_database->init())
            qWarning() << "DbReplicationClient: could not open the replica again:" << dbFilePath();
    }
}

void DbReplicationClient::doCloneFailure(QString message, const LocalWriteError& local,
                                         CloneFault fault)
{
    qWarning() << "DbReplicationClient::doCloneFailure:" << message;
    m_backoff->cloneEnded();
    stopClone();
    const QString path = dbFilePath();
    // The master's file took the replica's place and does not open: it is
    // no replica, and the next clone starts without one. Any other failure
    // leaves the replica the client has.
    if (fault == CloneFault::UnreadableInPlace && QFile::exists(path) && !QFile::remove(path))
        qWarning() << "DbReplicationClient::doCloneFailure: could not remove" << path;
    // Failed, and the next attempt set, before anyone hears of it: a
    // receiver may set another master.
    m_failed = true;
    if (!local.isNull()) {
        // This computer's disk, not the master: the cause is told each
        // time, and the clone is tried again soon, on its own schedule.
        localSetback(QStringLiteral("%1: %2").arg(message, local.text), RetryStep::Clone);
        emit localWriteFailed(local.text, local.diskFull);
        emit cloneFailed(message);
        return;
    }
    // Failed downloads count like failed answers: a host that answers as
    // the master and fails every download is left for another address
    // that announced the master's id.
    // A file that came whole (its digest right) and does not open is the
    // master's file, not its download: the page says so either way.
    const bool unreadable = fault != CloneFault::Download;
    ++m_downloadFailures;
    const bool moved = m_downloadFailures >= DOWNLOADS_BEFORE_OTHER_ADDRESS
        && moveToOtherAddress(QStringLiteral("%1 downloads of the master's database failed: %2")
                                  .arg(m_downloadFailures)
                                  .arg(message));
    if (!moved)
        setback(message, RetryStep::Connect, true, unreadable);
    if (!unreadable)
        emit downloadFailed(message);
    emit cloneFailed(message);
}
