#pragma once

#include <QByteArray>
#include <QString>

// Reads an HTTP/1.1 chunked body as it arrives: the chunks' data are
// appended to a body, the size lines and line ends between them dropped.
// Lines end in CR LF or a lone LF; chunk extensions are ignored and
// trailers are not read (the connection is not reused after the body).
class ChunkedBodyDecoder
{
public:
    enum class Status { NeedMore, Done, Malformed };

    // A size line longer than this is malformed: a peer could otherwise
    // have us buffer without end.
    static const int MaxLineBytes = 1024;

    // Consumes what it can of `input` from `pos` (moved past it), appending
    // chunk data to `body`. `maxBody` < 0: no cap; a chunk that would take
    // the body past the cap is malformed.
    Status decode(const QByteArray& input, int& pos, QByteArray& body, qint64 maxBody = -1);

    // The chunk data decoded so far.
    qint64 decodedBytes() const { return m_decoded; }

private:
    enum class State { SizeLine, Data, DataEnd, Finished };
    State m_state = State::SizeLine;
    qint64 m_remaining = 0; // of the current chunk's data
    qint64 m_decoded = 0;
};
