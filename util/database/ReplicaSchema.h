#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

// The tables and columns of the music database that the client reads from
// its replica: what the statements of its models and queries name (ClientDb,
// its direct queries, and the DBase queries that the shell and the views
// ask of the replica), and the properties the replication keeps. A master's
// file without any of them is no replica the client can show; one that
// holds them may hold more.
namespace ReplicaSchema {

struct Table
{
    const char* name;
    QStringList columns;
};

const QList<Table>& required();

// What of the required set the open database lacks, as "table" or
// "table.column" in the order of required(); empty when it holds them all.
// Names compare as SQLite compares them, without regard to case.
QStringList missing(const QSqlDatabase& db);

}
