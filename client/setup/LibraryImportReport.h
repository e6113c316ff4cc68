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
// "unknown", with a warning, for a code outside the known ones. The code
// of a file left out because the program sharing the library stopped while
// reading it is no format: it is said as such.
QString translateFileFormat(QString code);

// Whether a left-out song's entry is of a file that stopped the program
// sharing the library while it read it (left out until the file changes).
bool isStoppedReadingEntry(const QList<QVariant>& tuple);

// The "Bit rate" cell of a left-out song: "96/24bit", or "-" when neither
// the rate nor the bits say anything.
QString fileFormatBitRate(int sampleRate, int bits);

// Why the library's last import could not be stored, from the report's
// "import-incomplete" member; empty when the report has none (the import
// was stored, or the source is older). A full disk is said as such, with
// the library brought up to date once space is freed; another write error
// with the source's words for it. `thisComputer`: the library's source runs
// on this computer.
QString incompleteImportText(const QVariant& incomplete, bool thisComputer);
