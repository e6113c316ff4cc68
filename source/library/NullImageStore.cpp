/*
 * Saves and loads here report success without reading or writing a database; the image arguments
 * are ignored.
 */
#include "NullImageStore.h"

NullImageStore::NullImageStore(QSqlDatabase* db, QSqlDatabase* roDb)
    : ImageStoreBase(db, roDb)
{
}

bool NullImageStore::saveImage(QByteArray const&, int& id)
{
    id = 1;
    return true;
}

bool NullImageStore::savePreparedImage(PreparedImage const&, int& id)
{
    id = 1;
    return true;
}

bool NullImageStore::loadImage(int, QByteArray& data)
{
    data = QByteArray();
    return true;
}
