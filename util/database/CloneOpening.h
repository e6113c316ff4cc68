#pragma once

#include "LocalWriteError.h"
#include "PreparedFile.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryFile;

// What follows a verified clone's download, on a thread of the pool: the
// file is synced to the disk, then checked and its long names listed
// (PreparedFile) under its own name, beside the database. The sync waits for
// hundreds of megabytes to reach a busy disk and the check reads them all:
// none of it on the GUI thread, and the replica stays open meanwhile. Only a
// file found usable is then put in the database's place (place(), in one
// rename, so that the name never holds a partial file); a master's file
// that fails the check never costs the replica the client has. An opening
// destroyed before the rename leaves the database's file as it was and
// removes the download.
class CloneOpening : public QObject
{
    Q_OBJECT
public:
    // Takes over the download (closed here) and starts. The preparation is
    // given the download's path.
    CloneOpening(QTemporaryFile* download, const QString& target,
                 std::function<PreparedFile(const QString&)> preparation,
                 QObject* parent = nullptr);
    ~CloneOpening() override;

    // Once finished: whether the file reached the disk, and its check.
    bool synced() const;
    PreparedFile prepared() const;
    // Why the file could not be synced (or, after place(), renamed); null
    // when it was.
    LocalWriteError error() const;

    // Renames the synced and checked file to the database's name, on the
    // calling thread (the replica is closed for it); false, with error(),
    // when it could not be renamed. The file is removed unless placed.
    bool place();
    // Removes the file now, unless it was placed: it is of no use.
    void discard();

signals:
    void finished();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QFutureWatcher<void> m_watcher;
    QString m_target;
};
