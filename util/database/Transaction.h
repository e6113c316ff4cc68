#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The scoped SQLite transaction behind a database batch: begins when made,
// commits or rolls back when it ends. A transaction that cannot begin throws
// TransactionException.
class Transaction
{
public:
    Transaction(const QString& name, QSqlDatabase* database, bool* rollbackFlag = nullptr);
    ~Transaction();

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    QString name() const { return m_name; }
    void setShouldRollback(bool rollback) { m_shouldRollback = rollback; }

    // Commits or rolls back now, as the flags say; whether that succeeded.
    // A commit that fails is rolled back, so that the connection leaves the
    // transaction (SQLite keeps it open after a failed COMMIT, and every
    // later BEGIN would fail). The destructor then does nothing more.
    bool end();
    // Why the commit failed; no error otherwise.
    QSqlError error() const { return m_error; }

private:
    QString m_name;
    QSqlDatabase* m_database;
    bool* m_rollbackFlag;
    bool m_shouldRollback = false;
    bool m_ended = false;
    QSqlError m_error;
};
