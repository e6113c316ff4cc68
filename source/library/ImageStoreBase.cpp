#include "ImageStoreBase.h"

ImageStoreBase::ImageStoreBase(QSqlDatabase* db, QSqlDatabase* roDb)
    : db(db)
    , roDb(roDb)
{
}

ImageStoreBase::~ImageStoreBase() = default;
