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
// file is synced to the disk and renamed to the database's name (in one
// step, so that the name never holds a partial file), then checked and its
// long names listed (PreparedFile). The sync waits for hundreds of
// megabytes to reach a busy disk and the check reads them all: none of it
// on the GUI thread. An opening destroyed before the rename leaves the
// database's file as it was and removes the download.
class CloneOpening : public QObject
{
    Q_OBJECT
public:
    // Takes over the download (closed here) and starts.
    CloneOpening(QTemporaryFile* download, const QString& target,
                 std::function<PreparedFile()> preparation, QObject* parent = nullptr);
    ~CloneOpening() override;

    // Once finished: whether the file took the database's name, and the
    // check of the file under it.
    bool placed() const;
    PreparedFile prepared() const;
    // Why the file could not be synced or renamed; null when it was placed
    // or the opening was given up.
    LocalWriteError error() const;

signals:
    void finished();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QFutureWatcher<void> m_watcher;
};
