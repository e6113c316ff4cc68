#ifndef SQLSTATEMENT_H
#define SQLSTATEMENT_H

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// The statement helpers the database's query files share.
namespace SqlStatement {

// A fresh statement for one call; its rows are read once, forward.
inline QSqlQuery prepared(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    return q;
}

inline QString errorText(const QSqlQuery& q)
{
    return q.lastError().text();
}

// A statement whose prepare failed is not run: its error stays the
// database's own (running it would report a parameter count mismatch
// instead).
inline bool execute(QSqlQuery& q)
{
    return !q.lastError().isValid() && q.exec();
}

}

#endif
