#ifndef SQLSTATEMENT_H
#define SQLSTATEMENT_H

#include <QDebug>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "ReplicaText.h"
#include "TitleId.h"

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

// A fresh statement with its one parameter :id bound.
inline QSqlQuery preparedForId(const QSqlDatabase& db, const QString& sql, int id)
{
    QSqlQuery q = prepared(db, sql);
    q.bindValue(QStringLiteral(":id"), id);
    return q;
}

inline void warnSelectFailed(const QSqlQuery& q, const char* operation)
{
    qWarning() << QByteArray("DBase::" + QByteArray(operation) + ": SELECT failed:").constData() << errorText(q);
}

// execute(), logging a failure as "DBase::<operation>: SELECT failed:" and
// the error.
inline bool runSelect(QSqlQuery& q, const char* operation)
{
    if (execute(q))
        return true;
    warnSelectFailed(q, operation);
    return false;
}

// runSelect(), then the first row; without one, `noRow` is logged.
inline bool selectFirstRow(QSqlQuery& q, const char* operation, const QString& noRow)
{
    if (!runSelect(q, operation))
        return false;
    if (q.next())
        return true;
    qWarning().noquote() << noRow;
    return false;
}

// The first column of the first row a statement selects; a failure, or no
// row, is logged as "DBase::<operation>: SELECT failed:" with the error and
// gives `fallback`.
inline QVariant selectedValue(QSqlQuery& q, const char* operation, const QVariant& fallback = QVariant())
{
    if (execute(q) && q.next())
        return q.value(0);
    warnSelectFailed(q, operation);
    return fallback;
}

// The first column of every row, as ids.
inline QList<int> selectedIds(QSqlQuery& q)
{
    QList<int> rows;
    while (q.next())
        rows.append(q.value(0).toInt());
    return rows;
}

// The rows of a list query selecting title and id, and the extra text as its
// third column where `withExtra`; the title is a shown name, cut as one.
inline QList<DBase::TitleId> selectedTitleIds(QSqlQuery& q, bool withExtra = false)
{
    QList<DBase::TitleId> rows;
    while (q.next())
        rows.append(DBase::TitleId(ReplicaText::name(q.value(0)), q.value(1).toInt(),
                                   withExtra ? q.value(2).toString() : QString()));
    return rows;
}

}

#endif
