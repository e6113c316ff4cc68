#pragma once

#include "DBase.h"
#include "PreparedFile.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// The music database as a replica of the master's: rows applied by table id
// and rowid, and the network and revision the content belongs to, kept in
// the properties table (so they join an open batch).
class ReplicatedDb : public DBase
{
    Q_OBJECT
public:
    ReplicatedDb();
    ~ReplicatedDb() override;

    static ReplicatedDb* instance();

    bool inited() const;
    bool init() override;
    bool shutdown() override;

    // The check of a file that init is to open, with its long names listed
    // and the file check of init, as work for another thread: the opening
    // of a clone of huge names on the GUI thread would read it all there.
    // It is given the file's path (a clone is checked before it takes the
    // database's name); its result goes to adoptPrepared, for an init after
    // it.
    std::function<PreparedFile(const QString& path)> preparation() const;
    void adoptPrepared(const PreparedFile& prepared);

    // Each returns whether the row was written, so that a batch can be
    // abandoned on a failed row.
    virtual bool insertTableRow(int tableId, qint64 rowid, const QList<QVariant>& values);
    virtual bool updateTableRow(int tableId, qint64 rowid, const QList<QVariant>& values);
    virtual bool deleteTableRow(int tableId, qint64 rowid);
    // The same two for a row as a row answer holds it, its rowid first and
    // then its values: written without copying the values out.
    virtual bool insertRowEntry(int tableId, qint64 rowid, const QList<QVariant>& entry);
    virtual bool updateRowEntry(int tableId, qint64 rowid, const QList<QVariant>& entry);
    bool isRow(int tableId, qint64 rowid) const;
    // The rowids (ascending) of those given that have a row, in ascending
    // order; false when the table is unknown or the query fails.
    bool existingRows(int tableId, const QVector<qint64>& rowids, QVector<qint64>& found) const;

    // The number of tables of the open file; change sets name no others.
    int tableCount() const;

    QString networkId() const;
    void EVIL_setNetworkId(const QString& id);
    int currentRevision() const;
    void setRevision(int revision);
};
