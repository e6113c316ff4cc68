#pragma once

#include "LongNames.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

class TableInfo;

// Keeps the connection's `long_name` table (LongNames.h) in step with the
// rows written by table id and rowid: a replica takes no other writes than
// its change sets' rows. A row whose name is short and was not listed costs
// a look at its value only: change sets of 100,000 rows are common.
class LongNameKeeper
{
public:
    // For the open connection, its tables by id (as the engine keeps them)
    // and the names `long_name` lists now.
    bool setUp(const QSqlDatabase& db, const QList<TableInfo*>& tables, const LongNames::List& listed);
    void clear();

    // After a row was inserted or updated with these values (a row's value
    // columns, from `firstValue` on) or deleted.
    bool written(int tableId, qint64 rowid, const QList<QVariant>& values, int firstValue);
    bool deleted(int tableId, qint64 rowid);

private:
    struct Table
    {
        QString name;
        // Where the name is among the row's value columns.
        int valueIndex = -1;
        QSet<qint64> listed;
    };
    bool forget(Table& table, qint64 rowid);

    QSqlDatabase m_db;
    QHash<int, Table> m_tables;
};
