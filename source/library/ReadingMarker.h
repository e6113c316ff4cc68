#pragma once

#include <QString>

class TrackFileIdentity;

// The file whose tags a walk is reading, noted in a small file beside the
// library's database before the read and removed after it. Should the
// program end by a fault inside the reader (out of memory, a crash), the
// note outlives it marked so (FatalEndNotes), and the next walk leaves that
// file alone as long as it is the same file: it does not end the program at
// every start. A note left unmarked (the program killed, the power cut) says
// nothing against the file: it is read again, and a kill loses no track.
class ReadingMarker
{
public:
    // The note kept at that path.
    explicit ReadingMarker(QString const& notePath);
    // A note still open stays on disk, as it would at a fault.
    ~ReadingMarker();
    ReadingMarker(ReadingMarker const&) = delete;
    ReadingMarker& operator=(ReadingMarker const&) = delete;

    // The path of the file the last program was reading when a fault ended
    // it, if that same file (by its identity) still stands there; empty
    // otherwise. The note is removed.
    QString takeLeftOver();
    // Notes the file before its tags are read.
    void begin(QString const& path, TrackFileIdentity const& identity);
    // The read is over, whatever it gave.
    void end();

private:
    void close();

    QString notePath;
    int fd = -1;
    bool warned = false;
};
