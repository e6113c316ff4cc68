#include "BoundedFileStream.h"

#include "SlimApeTag.h"
#include "SlimFlacBlocks.h"
#include "SlimID3v2Tag.h"
#include "SlimMp4Tag.h"
#include "SlimOggHeaders.h"
#include "SlimRiffChunks.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The tag reader reads these as MPEG audio whatever they hold.
bool isMpegName(QString const& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mp3") || suffix == QLatin1String("mp2")
        || suffix == QLatin1String("aac");
}

// The tag reader's searches read a kilobyte at a time.
const unsigned long SEARCH_STEP = 1024;

// The header of an MPEG frame (layer III, 128 kbit/s, 44.1 kHz), whose
// next frame starts 417 bytes on.
const unsigned char FRAME_HEADER[4] = {0xff, 0xfb, 0x90, 0x64};

bool allZero(TagLib::ByteVector const& block)
{
    static const char zeros[SEARCH_STEP] = {};
    return block.size() <= SEARCH_STEP && std::memcmp(block.data(), zeros, block.size()) == 0;
}

}

BoundedFileStream::BoundedFileStream(QString const& path, std::function<bool()> stopRequested)
    : encodedPath(QFile::encodeName(path))
    , file(encodedPath.constData(), true)
    , stopRequested(std::move(stopRequested))
    , mpegName(isMpegName(path))
{
    if (!file.isOpen())
        return;
    const auto read = [this](long offset, unsigned long length) {
        return readFileAt(offset, length);
    };
    TagSplices found;
    TagSplice id3;
    long id3End = 0;
    if (SlimID3v2Tag::make(read, id3.bytes, id3.replaced, &id3.pictureLeftOut)) {
        id3End = id3.replaced;
        found.push_back(std::move(id3));
    } else {
        id3End = SlimID3v2Tag::tagEnd(read);
    }
    // Each format's tags where it keeps them; a file holds one of them, and
    // maybe an APE tag at its end.
    const long size = file.length();
    if (!SlimMp4Tag::make(read, size, found) && !SlimOggHeaders::make(read, size, found)
        && !SlimRiffChunks::make(read, size, found))
        SlimFlacBlocks::make(read, id3End, found);
    SlimApeTag::make(read, size, found);
    addSplices(std::move(found));
    file.seek(0);
}

void BoundedFileStream::addSplices(TagSplices found)
{
    std::sort(found.begin(), found.end(),
              [](TagSplice const& a, TagSplice const& b) { return a.offset < b.offset; });
    const long size = file.length();
    long end = 0;
    for (TagSplice& splice : found) {
        // Two readings of one file that do not agree: the later one is
        // left out.
        if (splice.offset < end || splice.replaced < 0 || splice.offset > size)
            continue;
        // A tag that says it runs past the file's end (a file cut short)
        // ends with the file: no place of the file lies before its start.
        splice.replaced = std::min(splice.replaced, size - splice.offset);
        end = splice.offset + splice.replaced;
        shiftBefore.push_back(shift);
        shift += long(splice.bytes.size()) - splice.replaced;
        largestPictureLeftOut = std::max(largestPictureLeftOut, splice.pictureLeftOut);
        splices.push_back(std::move(splice));
    }
}

TagLib::ByteVector BoundedFileStream::readSpliced(unsigned long length)
{
    TagLib::ByteVector block;
    while (length > 0) {
        // The file's own bytes up to the next splice, or the splice's.
        long fileOffset = position - shift;
        long available = -1;
        const TagLib::ByteVector* from = nullptr;
        long fromOffset = 0;
        for (size_t i = 0; i < splices.size(); ++i) {
            const long start = splices[i].offset + shiftBefore[i];
            const long size = long(splices[i].bytes.size());
            if (position >= start + size)
                continue;
            if (position >= start) {
                from = &splices[i].bytes;
                fromOffset = position - start;
                available = size - fromOffset;
            } else {
                fileOffset = position - shiftBefore[i];
                available = start - position;
            }
            break;
        }
        const unsigned long count = available < 0
            ? length
            : std::min<unsigned long>(length, static_cast<unsigned long>(available));
        TagLib::ByteVector part;
        if (from) {
            part = from->mid(static_cast<unsigned int>(fromOffset), static_cast<unsigned int>(count));
        } else {
            file.seek(fileOffset);
            part = file.readBlock(count);
        }
        block.append(part);
        position += long(part.size());
        length -= count;
        // The file's end.
        if (part.size() < count)
            break;
    }
    return block;
}

TagLib::FileName BoundedFileStream::name() const
{
    return file.name();
}

bool BoundedFileStream::mayRead(unsigned long length)
{
    if (isSpent || isStopped)
        return false;
    if (stopRequested && stopRequested()) {
        isStopped = true;
        return false;
    }
    // Checked before reading: a length taken from a broken file may ask for
    // gigabytes.
    if (reads >= MAX_READS) {
        isSpent = true;
        return false;
    }
    if (length <= SEARCH_READ) {
        if (length > MAX_SEARCH_BYTES - searchBytes) {
            isSpent = true;
            return false;
        }
        searchBytes += length;
    } else {
        if (length > MAX_BYTES - bytes) {
            isSpent = true;
            return false;
        }
        bytes += length;
    }
    ++reads;
    return true;
}

TagLib::ByteVector BoundedFileStream::nothing(unsigned long length) const
{
    // The one search that does not end at a read of nothing is the MPEG
    // reader's backward search for a file's last frame (for files without
    // a Xing header): it steps on to the file's start, a kilobyte a step,
    // minutes through a file of a terabyte, and no stop reaches it. Read as
    // frames, the file ends that search at its next step. What it finds is
    // thrown away with the rest of a cut reading, and every other search of
    // that reader ends at a frame as well.
    if (!mpegName || length > SEARCH_STEP)
        return TagLib::ByteVector();
    TagLib::ByteVector frames(static_cast<unsigned int>(length), '\0');
    for (unsigned long i = 0; i < length; ++i)
        frames[static_cast<unsigned int>(i)] = char(FRAME_HEADER[i % 4]);
    return frames;
}

TagLib::ByteVector BoundedFileStream::readFileAt(long offset, unsigned long length)
{
    if (!mayRead(length))
        return TagLib::ByteVector();
    file.seek(offset);
    return file.readBlock(length);
}

TagLib::ByteVector BoundedFileStream::readBlock(unsigned long length)
{
    const TagLib::ByteVector block = readBounded(length);
    // The MPEG reader's searches look at a kilobyte a byte at a time (some
    // 60 ns a byte), for a frame or a tag, neither of which holds or starts
    // with a zero: a kilobyte of zeros reads as one zero, to the same
    // effect, as they step on by the kilobyte whatever they were given.
    // Padding of tens of megabytes is then passed in a fraction of a
    // second, as is a file of zeros up to the bound.
    if (mpegName && length > 4 && length <= SEARCH_STEP && block.size() == length
        && allZero(block))
        return TagLib::ByteVector(1, '\0');
    return block;
}

bool BoundedFileStream::mayReadOwn(unsigned long own)
{
    if (own > OWN_BYTES_MOST - ownBytes) {
        isSpent = true;
        isOvergrown = true;
        return false;
    }
    ownBytes += own;
    return true;
}

unsigned long BoundedFileStream::ownBytesAhead(unsigned long length)
{
    const long here = tell();
    const long left = std::max(0L, BoundedFileStream::length() - here);
    const unsigned long ahead = std::min<unsigned long>(length, static_cast<unsigned long>(left));
    const long end = here + long(ahead);
    unsigned long own = ahead;
    for (size_t i = 0; i < splices.size(); ++i) {
        const long start = splices[i].offset + shiftBefore[i];
        const long overlap = std::min(end, start + long(splices[i].bytes.size()))
            - std::max(here, start);
        if (overlap > 0)
            own -= static_cast<unsigned long>(overlap);
    }
    return own;
}

TagLib::ByteVector BoundedFileStream::readBounded(unsigned long length)
{
    if (!mayRead(length))
        return nothing(length);
    if (length <= SEARCH_STEP)
        return slimmed() ? readSpliced(length) : file.readBlock(length);
    // A piece: a tag, a chunk, an item, a block, a packet or a page's part
    // of one.
    const long start = tell();
    unsigned long count = length;
    unsigned long own = ownBytesAhead(length);
    if (own > PIECE_MOST) {
        count = PIECE_CUT;
        own = ownBytesAhead(count);
        ++cutPieces;
    }
    if (!mayReadOwn(own))
        return nothing(length);
    TagLib::ByteVector block = slimmed() ? readSpliced(count) : file.readBlock(count);
    // On after the whole piece, as the tag reader expects.
    if (count < length) {
        const long end = std::min(start + long(std::min<unsigned long>(length, LONG_MAX / 2)),
                                  BoundedFileStream::length());
        if (slimmed())
            position = end;
        else
            file.seek(end);
    }
    return block;
}

void BoundedFileStream::writeBlock(TagLib::ByteVector const&)
{
}

void BoundedFileStream::insert(TagLib::ByteVector const&, unsigned long, unsigned long)
{
}

void BoundedFileStream::removeBlock(unsigned long, unsigned long)
{
}

bool BoundedFileStream::readOnly() const
{
    return true;
}

bool BoundedFileStream::isOpen() const
{
    return file.isOpen();
}

void BoundedFileStream::seek(long offset, Position from)
{
    // Some searches step through the file by position, not by what they
    // read: once cut, each step must cost no more than a call.
    if (cut())
        return;
    if (!slimmed()) {
        file.seek(offset, from);
        return;
    }
    long target = offset;
    if (from == Current)
        target += position;
    else if (from == End)
        target += length();
    // As a file does: no place before its start.
    if (target >= 0)
        position = target;
}

void BoundedFileStream::clear()
{
    file.clear();
}

long BoundedFileStream::tell() const
{
    return slimmed() ? position : file.tell();
}

long BoundedFileStream::length()
{
    return file.length() + shift;
}

void BoundedFileStream::truncate(long)
{
}
