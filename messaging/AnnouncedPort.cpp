/*
 * Picks the conversion by the variant's stored type and checks the range at full width, so
 * narrowing to 16 bits comes last.
 */
#include "AnnouncedPort.h"

#include <cmath>

bool readAnnouncedPort(const QVariant& value, quint16* port)
{
    qint64 number = 0;
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        number = value.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        if (value.toULongLong() > 65535)
            return false;
        number = qint64(value.toULongLong());
        break;
    case QMetaType::Double: {
        // A whole number written as one (50002.0) is still that port.
        const double real = value.toDouble();
        // Tested before the cast, because converting NaN, infinity or 1e308 to an integer is
        // undefined; 50002.5 is refused as not whole.
        if (!std::isfinite(real) || real != std::floor(real) || real < 1 || real > 65535)
            return false;
        number = qint64(real);
        break;
    }
    default:
        return false;
    }
    if (number < 1 || number > 65535)
        return false;
    *port = quint16(number);
    return true;
}
