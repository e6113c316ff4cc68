#include "Transaction.h"

#include "SqliteBinding.h"
#include "TransactionException.h"

#include <QDebug>
#include <QSqlError>

Transaction::Transaction(const QString& name, QSqlDatabase* database, bool* rollbackFlag)
    : m_name(name)
    , m_database(database)
    , m_rollbackFlag(rollbackFlag)
{
    if (!m_database->transaction()) {
        qWarning() << "Transaction::CTOR: failed to start transaction";
        throw TransactionException(m_database->lastError().text());
    }
}

Transaction::~Transaction()
{
    end();
}

bool Transaction::end()
{
    if (m_ended)
        return true;
    m_ended = true;
    const bool rollback = m_rollbackFlag ? *m_rollbackFlag : m_shouldRollback;
    if (rollback) {
        // Ended by SQLite already (a full disk): rolled back, nothing more
        // to do.
        if (!SqliteBinding::inTransaction(*m_database) || m_database->rollback())
            return true;
        qWarning() << "Transaction::DTOR: error:" << m_database->lastError().text();
        return false;
    }
    if (m_database->commit())
        return true;
    // Read before the rollback replaces it: SQLite's code says whether the
    // disk refused the commit.
    m_error = SqliteBinding::connectionError(*m_database);
    if (!m_error.isValid())
        m_error = m_database->lastError();
    qWarning() << "Transaction::DTOR: error:" << m_database->lastError().text();
    if (SqliteBinding::inTransaction(*m_database) && !m_database->rollback())
        qWarning() << "Transaction::DTOR: error:" << m_database->lastError().text();
    return false;
}
