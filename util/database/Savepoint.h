#pragma once

#include <QSqlDatabase>
#include <QString>

// A named SQLite savepoint: the statements between its making and release()
// take effect as one unit. Inside a batch it nests in the batch's
// transaction; outside one it is a transaction of its own. Unless released,
// it is rolled back when it goes, so a sequence that stops half-way leaves
// nothing behind.
class Savepoint
{
public:
    Savepoint(QSqlDatabase& database, const QString& name);
    ~Savepoint();

    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // Whether the savepoint could be opened.
    bool isOpen() const { return m_open; }

    // Keeps what was done; whether that succeeded (a failed release is
    // rolled back).
    bool release();
    // Undoes what was done since the savepoint was opened.
    void rollback();

private:
    bool exec(const QString& statement);

    QSqlDatabase& m_database;
    QString m_name;
    bool m_open = false;
};
