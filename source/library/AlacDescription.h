#pragma once

#include <QByteArray>

// What the first sample description of an MP4 track's "stsd" atom (the
// whole atom, header included) says of an Apple Lossless stream: its bit
// depth and sample rate from the decoder configuration. False when the
// first description is not "alac", or the atom is shorter than 88 bytes or
// longer than 64 KiB (no sample description of a real file is).
struct AlacDescription
{
    static constexpr int MIN_SIZE = 88;
    static constexpr int MAX_SIZE = 64 * 1024;

    static bool read(QByteArray const& stsd, int& bitDepth, quint32& sampleRate);
};
