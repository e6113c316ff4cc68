/*
 * Sets up and ends the process's database engine and brackets writes into batches. The connection,
 * the open batch and the caches live in DatabasePrivate, to which these methods forward. A batch
 * is a Transaction held in d->batch from beginBatch() until endBatch() or abortBatch(), and both
 * endings call batchEnded().
 */
#include "DBase.h"

#include "DatabasePrivate.h"
#include "QObjectShutdownItem.h"
#include "ShutdownManager.h"
#include "Transaction.h"

#include <QSqlDriver>

#include <memory>

// Stays outside any namespace, as Q_INIT_RESOURCE requires.
static void initDatabaseResources()
{
    Q_INIT_RESOURCE(orvane_database);
}

namespace {

// The ordered shutdown keeps its items without owning them; this one goes
// with its kill, and outlives an engine deleted before the quit.
class DBaseShutdownItem : public QObjectShutdownItem
{
public:
    using QObjectShutdownItem::QObjectShutdownItem;
    void kill() override
    {
        QObjectShutdownItem::kill();
        // Must come last, since no member may be touched after it.
        delete this;
    }
};

}

DBase* DBase::our_instance = nullptr;

DBase::DBase(const QString& connectionName)
    : QObject(nullptr)
    , d(new DatabasePrivate(connectionName))
{
    initDatabaseResources();
    ShutdownManager::instance()->add(new DBaseShutdownItem(this, 1));
    our_instance = this;
    d->expiryTimer.setInterval(60000);
    connect(&d->expiryTimer, &QTimer::timeout, this, &DBase::onExpireCaches);
    d->expiryTimer.start();
}

DBase::~DBase()
{
    // A newer engine may have taken the place, and it must stay registered.
    if (our_instance == this)
        our_instance = nullptr;
    d->shutdown();
    delete d;
}

DBase* DBase::instance()
{
    return our_instance;
}

bool DBase::isInited()
{
    return our_instance && our_instance->d->inited;
}

int DBase::schemaRevision()
{
    return 4;
}

bool DBase::init()
{
    return d->init();
}

bool DBase::shutdown()
{
    return d->shutdown();
}

QVariant DBase::driverHandle() const
{
    return d->db.driver() ? d->db.driver()->handle() : QVariant();
}

void DBase::beginBatch(const QString& name)
{
    if (d->batch) {
        qWarning() << "DBase::beginBatch: already in a batch operation:" << d->batch->name();
        return;
    }
    // If the constructor throws, the assignment is not reached and d->batch stays null, so no
    // batch counts as open.
    d->batch = new Transaction(name, &d->db);
}

bool DBase::endBatch()
{
    if (!d->batch) {
        qWarning() << "DBase::endBatch: no batch operation in progress";
        return false;
    }
    std::unique_ptr<Transaction> batch(d->batch);
    // Cleared before batchEnded() runs, so that an override can begin a new batch.
    d->batch = nullptr;
    batch->setShouldRollback(false);
    const bool committed = batch->end();
    // The error is copied while the Transaction still exists; rolledBack() follows once it is
    // destroyed.
    if (!committed)
        d->lastFailure = batch->error();
    batch.reset();
    if (!committed)
        d->rolledBack();
    batchEnded(committed);
    return committed;
}

void DBase::abortBatch()
{
    if (!d->batch) {
        qWarning() << "DBase::abortBatch: no batch operation in progress";
        return;
    }
    std::unique_ptr<Transaction> batch(d->batch);
    d->batch = nullptr;
    batch->setShouldRollback(true);
    // There is no end() here: destroying the Transaction with its rollback flag set is what undoes
    // the writes.
    batch.reset();
    d->rolledBack();
    batchEnded(false);
}

void DBase::batchEnded(bool)
{
}

void DBase::setFatalErrorHook(FatalErrorHook hook)
{
    d->fatalErrorHook = std::move(hook);
}

void DBase::onExpireCaches()
{
    d->expireCaches();
}
