/*
 * Runs a group of statements as one unit that is undone unless released. The constructor opens the
 * savepoint, and m_open lets it be ended only once, by release(), rollback() or the destructor.
 */
#include "Savepoint.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

Savepoint::Savepoint(QSqlDatabase& database, const QString& name)
    : m_database(database)
    , m_name(name)
{
    m_open = exec(QStringLiteral("SAVEPOINT %1").arg(m_name));
}

Savepoint::~Savepoint()
{
    if (m_open)
        rollback();
}

bool Savepoint::release()
{
    if (!m_open)
        return false;
    if (exec(QStringLiteral("RELEASE %1").arg(m_name))) {
        m_open = false;
        return true;
    }
    rollback();
    return false;
}

void Savepoint::rollback()
{
    if (!m_open)
        return;
    // Cleared before the statements run, so the destructor does not repeat a rollback that failed.
    m_open = false;
    // ROLLBACK TO keeps the savepoint on the stack; the release ends it.
    exec(QStringLiteral("ROLLBACK TO %1").arg(m_name));
    exec(QStringLiteral("RELEASE %1").arg(m_name));
}

bool Savepoint::exec(const QString& statement)
{
    QSqlQuery q(m_database);
    if (q.exec(statement))
        return true;
    qWarning() << "Savepoint:" << statement << "failed:" << q.lastError().text();
    return false;
}
