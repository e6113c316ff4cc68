#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "SlimID3v2Tag.h"
#include "TagSplice.h"

#include <taglib/tfilestream.h>
#include <taglib/tiostream.h>

// A file as the tag reader sees it: read-only, with a bound on what it may
// read, and a way to stop it. The tag reader looks for what a file's name
// promises and, not finding it, can search the whole file a kilobyte at a
// time (for an MPEG frame, an Ogg page): hours on a file of many gigabytes
// that is not what its name says. Real files are read in reads of their
// headers and tags, and searched through no more than some padding, so
// bounds on the bytes searched and on the number of reads are spent only by
// such a file. Once cut, every read gives nothing, which the tag reader
// takes for the end of the file, and it returns.
//
// A tag too large to be read whole (ID3v2, APE, an MP4 file's item list,
// an Ogg file's comment, a FLAC file's blocks) is read as a slim copy of
// itself (TagSplice); the rest of the file follows it, at offsets moved by
// the difference, so that the tag reader finds all else where it expects it.
//
// Whatever the format or the layout, no piece of the file itself (a tag, a
// chunk, an item, a packet) is handed to the tag reader larger than the
// slim readers leave whole: a larger one is handed as its start, and the
// reading goes on after it, as the tag reader asked. The pieces of the file
// itself in all are bounded too (an Ogg packet comes page by page): past
// that, the reading is given up.
class BoundedFileStream : public TagLib::IOStream
{
public:
    // Far above the reads of any real file: a fragmented MP4 file, the most
    // read, takes about seven per fragment, which is some 150,000 fragments
    // (40 minutes with one fragment per AAC frame, the most an encoder
    // writes; 40 hours of one-second fragments). Spent within seconds by a
    // search, and within what the tag reader may hold of a file's atoms
    // (some 300 bytes each).
    static constexpr unsigned long MAX_READS = 1UL << 20;
    // Reads up to this size are searches, or headers.
    static constexpr unsigned long SEARCH_READ = 4096;
    // A search may go through tens of megabytes of padding before a file's
    // first frame: the bound is on a file of nothing, searched in seconds.
    static constexpr unsigned long MAX_SEARCH_BYTES = 64UL * 1024 * 1024;
    // A tag or a cover is read in one piece: a large one is allowed, not
    // gigabytes.
    static constexpr unsigned long MAX_BYTES = 256UL * 1024 * 1024;
    // The largest piece of the file itself the tag reader is handed as it
    // is: the largest tag the slim readers leave whole. The tag reader holds
    // a text some ten times over, and takes a second for a few megabytes of
    // it, with no read meanwhile that a stop could end.
    static constexpr unsigned long PIECE_MOST = SlimID3v2Tag::SLIM_FROM;
    // What a larger piece is handed as: its start, as much as the slim
    // readers keep of a tag but its cover. The items at its start are read;
    // the large one, cut, is left out (or read as its start).
    static constexpr unsigned long PIECE_CUT = SlimTag::OTHERS_KEPT;
    // The pieces of the file itself, in all: two tags left whole and
    // more. Pieces from slim copies are not counted: they are bounded.
    static constexpr unsigned long OWN_BYTES_MOST = 2 * PIECE_MOST + SlimTag::OTHERS_KEPT;

    // stopRequested, when given, is asked before every read: once it says
    // yes, reading ends.
    explicit BoundedFileStream(QString const& path,
                               std::function<bool()> stopRequested = std::function<bool()>());

    // The reads or bytes allowed were used up: what was read says nothing.
    bool spent() const { return isSpent; }
    // Reading ended because a stop was asked for.
    bool stopped() const { return isStopped; }
    bool cut() const { return isSpent || isStopped; }
    // The pieces of the file itself were too large in all: it was given up
    // (spent() says so as well).
    bool overgrown() const { return isOvergrown; }
    // A piece was too large and handed as its start.
    bool piecesCut() const { return cutPieces > 0; }
    // A tag of the file is read as a slim copy.
    bool slimmed() const { return !splices.empty(); }
    // The size of the largest picture the slim copies leave out, being
    // larger than any cover kept; 0 when they leave none out.
    unsigned long pictureLeftOut() const { return largestPictureLeftOut; }

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    // Never writes: the file is opened read-only.
    void writeBlock(TagLib::ByteVector const& data) override;
    void insert(TagLib::ByteVector const& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override;
    bool isOpen() const override;
    void seek(long offset, Position position = Beginning) override;
    void clear() override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

private:
    // Whether a read of that length may go on: counted, or the reading
    // cut (the bounds spent, or a stop asked for).
    bool mayRead(unsigned long length);
    // Whether a read of that many bytes of the file itself may go on:
    // counted, or the reading given up.
    bool mayReadOwn(unsigned long own);
    // How many of the `length` bytes from here are the file's own, not a
    // slim copy's, up to its end.
    unsigned long ownBytesAhead(unsigned long length);
    // What a cut reading gives.
    TagLib::ByteVector nothing(unsigned long length) const;
    // A read of the file as the tag reader sees it.
    TagLib::ByteVector readBounded(unsigned long length);
    // Bytes of the file itself, counted.
    TagLib::ByteVector readFileAt(long offset, unsigned long length);
    // Keeps the splices that fit one after the other, in the file's order.
    void addSplices(TagSplices found);
    // The bytes at `position` as the tag reader sees the file.
    TagLib::ByteVector readSpliced(unsigned long length);

    // TagLib keeps the name it is given: the encoded path must outlive it.
    QByteArray encodedPath;
    TagLib::FileStream file;
    std::function<bool()> stopRequested;
    // The tag reader reads a file so named as MPEG audio.
    bool mpegName = false;
    unsigned long reads = 0;
    unsigned long searchBytes = 0;
    unsigned long bytes = 0;
    unsigned long ownBytes = 0;
    unsigned long cutPieces = 0;
    unsigned long largestPictureLeftOut = 0;
    bool isSpent = false;
    bool isOvergrown = false;
    bool isStopped = false;
    // Read in place of parts of the file, in the file's order; `position`
    // is then the place in the file as the tag reader sees it, where each
    // splice starts at its `offset` moved by the splices before it.
    TagSplices splices;
    std::vector<long> shiftBefore;
    long shift = 0;
    long position = 0;
};
