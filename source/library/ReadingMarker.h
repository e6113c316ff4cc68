#pragma once

#include <QString>

class TrackFileIdentity;

// The file whose tags a walk is reading, noted in a small file beside the
// library's database before the read and removed after it. Should the
// program end inside the tag reader (out of memory, a fault of the reader),
// the note outlives it, and the next walk leaves that file alone as long
// as it is the same file: it does not end the program at every start.
class ReadingMarker
{
public:
    // The note kept at that path.
    explicit ReadingMarker(QString const& notePath);

    // The path of the file the last program was reading when it ended, if
    // that same file (by its identity) still stands there; empty otherwise.
    // The note is removed.
    QString takeLeftOver();
    // Notes the file before its tags are read.
    void begin(QString const& path, TrackFileIdentity const& identity);
    // The read is over, whatever it gave.
    void end();

private:
    QString notePath;
    bool warned = false;
};
