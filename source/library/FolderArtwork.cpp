#include "FolderArtwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Room for the key and the bookkeeping of an entry, so that folders without
// an image count against the budget too.
int entryCost(QString const& key, QByteArray const& bytes)
{
    return bytes.size() + key.size() * int(sizeof(QChar)) + 64;
}

}

FolderArtwork::FolderArtwork(int byteBudget)
    : cache(byteBudget), imageSuffixes {"png", "jpg", "jpeg", "gif"}
{
}

QByteArray FolderArtwork::get(QString const& trackPath)
{
    if (!QFile::exists(trackPath))
        return QByteArray();
    const QString key = QFileInfo(trackPath).absolutePath();
    if (const QByteArray* cached = cache.object(key))
        return *cached;

    QByteArray result;
    const QDir folder(key);
    const QStringList files
        = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : files) {
        if (!imageSuffixes.contains(QFileInfo(name).suffix().toLower()))
            continue;
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        result = file.readAll();
        break;
    }
    // An image larger than the whole budget is handed out but not kept.
    cache.insert(key, new QByteArray(result), entryCost(key, result));
    return result;
}
