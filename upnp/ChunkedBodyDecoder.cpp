/*
 * Decodes a chunked body piece by piece with a state machine that keeps its place between calls.
 * The states go round from size line to data to the line end after the data, until a size of 0
 * ends the body. On NeedMore, pos stands at the first unused byte: the caller keeps the bytes from
 * there and passes them again with what arrives next.
 */
#include "ChunkedBodyDecoder.h"

#include <algorithm>

namespace {

// The next line of `input` from `pos`, without its end, or false if it has
// not all arrived yet.
bool takeLine(const QByteArray& input, int& pos, QByteArray& line)
{
    const int eol = input.indexOf('\n', pos);
    if (eol < 0)
        return false;
    int end = eol;
    if (end > pos && input.at(end - 1) == '\r')
        --end;
    line = input.mid(pos, end - pos);
    pos = eol + 1;
    return true;
}

} // namespace

ChunkedBodyDecoder::Status ChunkedBodyDecoder::decode(const QByteArray& input, int& pos,
                                                      QByteArray& body, qint64 maxBody)
{
    while (m_state != State::Finished) {
        if (m_state == State::Data) {
            if (pos >= input.size())
                return Status::NeedMore;
            // With 5 bytes remaining and 3 at hand, 3 are taken and 2 stay due for the next call.
            const int take = int(std::min<qint64>(m_remaining, input.size() - pos));
            body.append(input.constData() + pos, take);
            pos += take;
            m_remaining -= take;
            m_decoded += take;
            if (m_remaining > 0)
                return Status::NeedMore;
            m_state = State::DataEnd;
            continue;
        }
        QByteArray line;
        if (!takeLine(input, pos, line)) {
            if (input.size() - pos > MaxLineBytes)
                return Status::Malformed;
            return Status::NeedMore;
        }
        if (line.size() > MaxLineBytes)
            return Status::Malformed;
        if (m_state == State::DataEnd) {
            // Only the line end may follow a chunk's data.
            if (!line.trimmed().isEmpty())
                return Status::Malformed;
            m_state = State::SizeLine;
            continue;
        }
        const int semicolon = line.indexOf(';');
        if (semicolon >= 0)
            line.truncate(semicolon);
        bool ok = false;
        const qint64 size = line.trimmed().toLongLong(&ok, 16);
        // The size is compared with the room left, so no sum can overflow: with a cap of 10 and 7
        // bytes in body, 3 passes and 4 is malformed. toLongLong() accepts a minus sign, hence the
        // check below zero.
        if (!ok || size < 0 || (maxBody >= 0 && size > maxBody - body.size()))
            return Status::Malformed;
        if (size == 0) {
            // What follows the zero size line stays unread in input, and a later call returns Done
            // at once.
            m_state = State::Finished;
            break;
        }
        m_remaining = size;
        m_state = State::Data;
    }
    return Status::Done;
}
