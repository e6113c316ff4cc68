#include "SourceMask.h"

#include "Settings.h"

#include <QDebug>

namespace Database {

qint64 sourceMaskBit(int sourceId)
{
    // Shifted in 64 bits and only for ids that have a bit: a 32-bit shift
    // widened with its sign gives wrong masks from id 31 on.
    if (sourceId < FIRST_MASK_SOURCE || sourceId > LAST_MASK_SOURCE) {
        qWarning() << "sourceMaskBit: source id has no mask bit:" << sourceId;
        return 0;
    }
    return qint64(1) << sourceId;
}

int maxLibraryCount()
{
    const int limit = Settings::getValue<int>(Settings::SECTION_GENERAL + Settings::MAX_ORVANE_LIBRARIES);
    return qMin(limit, LAST_MASK_SOURCE);
}

}
