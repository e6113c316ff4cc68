#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The import report of a library, as the music library sharing page shows
// it: the songs the desktop source left out, grouped.

// The group of one left-out song [format, sample rate, bits, DRM, path]:
// "format-rate-bits-drm", the flag as 0 or 1. Missing elements count as
// empty or 0.
QString fileFormatIdentForTuple(QList<QVariant> tuple);

// The name shown for a format code (matched without regard to case);
// "unknown", with a warning, for a code outside the known ones.
QString translateFileFormat(QString code);

// The "Bit rate" cell of a left-out song: "96/24bit", or "-" when neither
// the rate nor the bits say anything.
QString fileFormatBitRate(int sampleRate, int bits);
