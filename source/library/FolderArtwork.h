#pragma once

#include <QByteArray>
#include <QCache>
#include <QString>
#include <QStringList>

// The image lying in a track's folder, for libraries whose files carry no
// cover of their own. Each folder is listed once while it is remembered;
// folders without an image are remembered too. Belongs to one import and
// is used on its thread only.
class FolderArtwork
{
public:
    // What the remembered folders' images may take together: an import
    // walks thousands of folders, and only recent ones come back.
    static constexpr int DEFAULT_BYTE_BUDGET = 32 * 1024 * 1024;

    explicit FolderArtwork(int byteBudget = DEFAULT_BYTE_BUDGET);

    // The bytes of the first image file of the folder of the track at
    // trackPath ("png", "jpg", "jpeg" or "gif", any case); empty when the
    // track does not exist or its folder has no image that can be read.
    QByteArray get(QString const& trackPath);

private:
    // Folder path -> image bytes, empty for a folder without one; the cost of
    // an entry is what it holds, so the least recently used go first.
    QCache<QString, QByteArray> cache;
    QStringList imageSuffixes;
};
