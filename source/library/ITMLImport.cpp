#include "ITMLImport.h"

#include "ITMLReader.h"
#include "ITMLSAXHandler.h"
#include "ITunesSource.h"
#include "ITunesSourceDb.h"
#include "LogQuote.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>

namespace {

// The hand-off slots, looked up by name once: finding them anew for every
// track cost a signature normalisation and a search per call.
QMetaMethod handOffSlot(const char* signature)
{
    const QMetaObject& meta = ITMLImport::staticMetaObject;
    return meta.method(meta.indexOfSlot(signature));
}

}

ITMLImport::ITMLImport(ITunesSource* source)
    : source(source)
    , database(source->db())
    , libraryPath(database->libraryPath())
    , libraryId(database->libraryId())
    , filterHighDefinition(database->getDbProperty("filter-hidef").toBool())
{
    qRegisterMetaType<PreparedImage>("PreparedImage");
}

ITMLImport::~ITMLImport()
{
    {
        QMutexLocker lock(&mutex);
        if (isRunning()) {
            qWarning() << "ITMLImport destroyed while running, waiting";
            if (handler)
                handler->abort();
            else
                qWarning() << "no SAXHandler";
        }
        // A worker waiting for a hand-off that will never be served goes on.
        aborted = true;
        resultReady.wakeAll();
    }
    if (!wait(STOP_WAIT_MS)) {
        // The thread still uses this object: going on would free it under
        // the thread's feet. Reading the file is all it can be doing.
        qWarning() << "ITMLImport: the import thread did not stop within" << STOP_WAIT_MS
                   << "ms, still waiting";
        wait();
    }
}

QVariantList ITMLImport::filteredTracks() const
{
    QMutexLocker lock(&mutex);
    return filtered;
}

int ITMLImport::missingCount() const
{
    QMutexLocker lock(&mutex);
    return missing;
}

void ITMLImport::run()
{
    QMutexLocker lock(&mutex);
    const QFileInfo info(libraryPath);
    QFile file(libraryPath);
    // Only a regular file: a FIFO would block this thread, a device would
    // never end.
    if (!info.isFile() || !info.isReadable() || !file.open(QIODevice::ReadOnly)) {
        qWarning().nospace() << "iTunes library XML not found / not readable:\n"
                             << "\t" << LogQuote::bounded(libraryPath);
        emit failed("iTunes library XML not found / not readable");
        return;
    }
    if (aborted)
        return;
    handler = new ITMLSAXHandler(this, libraryPath, libraryId, filterHighDefinition);
    lock.unlock();
    const bool ok = ITMLReader::parse(&file, *handler);
    lock.relock();
    const bool wasAborted = handler->isAborted() || aborted;
    filtered = handler->filteredTracks();
    missing = handler->missingCount();
    delete handler;
    handler = nullptr;
    if (!ok && !wasAborted) {
        qWarning() << "iTunes library XML parsing failed";
        emit failed("iTunes library seems to be corrupted");
    }
}

bool ITMLImport::waitForHandOff()
{
    while (!handOffDone && !aborted)
        resultReady.wait(&mutex);
    return handOffDone;
}

int ITMLImport::importTrack(QString persistentId, QVariantMap data, QByteArray cover)
{
    const PreparedImage prepared = covers.prepare(cover);
    QMutexLocker lock(&mutex);
    // Once the importer is going, nothing more is posted to it.
    if (aborted)
        return -1;
    handOffDone = false;
    static const QMetaMethod doTrackImport
        = handOffSlot("doTrackImport(QString,QVariantMap,PreparedImage)");
    if (!doTrackImport.invoke(this, Qt::QueuedConnection, Q_ARG(QString, persistentId),
                              Q_ARG(QVariantMap, data), Q_ARG(PreparedImage, prepared))) {
        qWarning() << "cross-thread invoke of doImportTrack failed";
        return -1;
    }
    if (!waitForHandOff())
        return -1;
    return lastResult;
}

void ITMLImport::importPlaylist(QString persistentId, QVariantMap data)
{
    QMutexLocker lock(&mutex);
    if (aborted)
        return;
    handOffDone = false;
    static const QMetaMethod doPlaylistImport
        = handOffSlot("doPlaylistImport(QString,QVariantMap)");
    if (!doPlaylistImport.invoke(this, Qt::QueuedConnection, Q_ARG(QString, persistentId),
                                 Q_ARG(QVariantMap, data))) {
        qWarning() << "cross-thread invoke of doPlaylistImport failed";
        return;
    }
    waitForHandOff();
}

void ITMLImport::setLibraryId(QString id)
{
    if (!QMetaObject::invokeMethod(database, "setLibraryId", Qt::QueuedConnection,
                                   Q_ARG(QString, id)))
        qWarning() << "failed to set libraryId";
}

void ITMLImport::importFailed(QString msg)
{
    emit failed(msg);
}

void ITMLImport::doTrackImport(QString persistentId, QVariantMap data, PreparedImage cover)
{
    const int id = source->importTrack(persistentId, data, cover);
    QMutexLocker lock(&mutex);
    lastResult = id;
    handOffDone = true;
    resultReady.wakeOne();
}

void ITMLImport::doPlaylistImport(QString persistentId, QVariantMap data)
{
    source->importPlaylist(persistentId, data);
    QMutexLocker lock(&mutex);
    handOffDone = true;
    resultReady.wakeOne();
}
