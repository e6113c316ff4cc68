#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include <taglib/tfilestream.h>
#include <taglib/tiostream.h>

// A file as the tag reader sees it: read-only, with a bound on what it may
// read, and a way to stop it. The tag reader looks for what a file's name
// promises and, not finding it, can search the whole file a kilobyte at a
// time (for an MPEG frame, an Ogg page): hours on a file of many gigabytes
// that is not what its name says. Real files are read in a few dozen reads
// of their headers and tags, at any length, so a bound on the number of
// reads is cut only by such a search. Once cut, every read gives nothing,
// which the tag reader takes for the end of the file, and it returns (the
// backward search for the last frame of an MPEG file without a Xing header
// steps on to the file's start without reading: about 65 ns a kilobyte).
class BoundedFileStream : public TagLib::IOStream
{
public:
    // Far above the reads of any real file (a fragmented MP4 file, the most
    // read, takes about seven per fragment) and spent within seconds by a
    // search.
    static constexpr unsigned long MAX_READS = 16384;
    // A tag or a cover is read in one piece: a large one is allowed, not
    // gigabytes.
    static constexpr unsigned long MAX_BYTES = 256UL * 1024 * 1024;

    // stopRequested, when given, is asked before every read: once it says
    // yes, reading ends.
    explicit BoundedFileStream(QString const& path,
                               std::function<bool()> stopRequested = std::function<bool()>());

    // The reads or bytes allowed were used up: what was read says nothing.
    bool spent() const { return isSpent; }
    // Reading ended because a stop was asked for.
    bool stopped() const { return isStopped; }
    bool cut() const { return isSpent || isStopped; }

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
    // TagLib keeps the name it is given: the encoded path must outlive it.
    QByteArray encodedPath;
    TagLib::FileStream file;
    std::function<bool()> stopRequested;
    unsigned long reads = 0;
    unsigned long bytes = 0;
    bool isSpent = false;
    bool isStopped = false;
};
