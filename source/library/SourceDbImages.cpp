// SourceDb: the library's artwork through its image store.
#include "SourceDb.h"

#include "ImageStoreBase.h"

#include <QDebug>
#include <QProcess>

bool SourceDb::attachImageStore(QString const& type)
{
    ImageStoreBase* store = ImageStoreBase::createByType(type, &db, &roDb, this);
    if (!store->init()) {
        delete store;
        return false;
    }
    setImageStore(store);
    return true;
}

void SourceDb::setImageStore(ImageStoreBase* store)
{
    if (store == imageStore)
        return;
    delete imageStore;
    imageStore = store;
}

int SourceDb::addImage(PreparedImage const& image)
{
    int id = -1;
    if (!imageStore)
        return id;
    // The store writes on the batch's connection: not once the batch failed.
    if (!batchIntact()) {
        ++batchFailure.count;
        return -1;
    }
    const int failedBefore = imageStore->failedStatements();
    const bool saved = imageStore->savePreparedImage(image, id);
    noteImageStoreFailures(failedBefore);
    return saved ? id : -1;
}

QByteArray SourceDb::imageData(int imageId, int)
{
    if (getDbProperty("type").toString() == "networkdisk") {
        // Wake the disk by listing the library. "--" keeps a path that
        // begins with "-" from being read as options.
        QProcess ls;
        ls.start("/bin/ls", QStringList {"--", getDbProperty("libraryPath").toString()});
        const bool finished = ls.waitForFinished(12000);
        if (!finished) {
            ls.kill();
            ls.waitForFinished();
        } else if (ls.exitStatus() == QProcess::NormalExit && ls.exitCode() != 0) {
            setAvailable(false);
            return QByteArray();
        }
    }
    QByteArray bytes;
    if (imageStore)
        imageStore->loadImage(imageId, bytes);
    return bytes;
}

QString SourceDb::makeMasterImageId(int imageId) const
{
    if (masterSourceId < 0) {
        qWarning() << "called makeMasterImageId while not connected!";
        return QString();
    }
    return QString("%1/%2").arg(masterSourceId).arg(imageId);
}
