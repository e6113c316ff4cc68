/*
 * Picks bit depth and sample rate from fixed offsets in the atom, once the size check has put the
 * highest index, 87, in range.
 */
#include "AlacDescription.h"

bool AlacDescription::read(QByteArray const& stsd, int& bitDepth, quint32& sampleRate)
{
    if (stsd.size() < MIN_SIZE || stsd.size() > MAX_SIZE)
        return false;
    if (stsd.mid(20, 4) != "alac")
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(stsd.constData());
    bitDepth = bytes[69];
    sampleRate = (quint32(bytes[84]) << 24) | (quint32(bytes[85]) << 16)
        | (quint32(bytes[86]) << 8) | quint32(bytes[87]);
    return true;
}
