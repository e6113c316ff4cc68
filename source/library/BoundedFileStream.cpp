#include "BoundedFileStream.h"

#include <QFile>

BoundedFileStream::BoundedFileStream(QString const& path, std::function<bool()> stopRequested)
    : encodedPath(QFile::encodeName(path))
    , file(encodedPath.constData(), true)
    , stopRequested(std::move(stopRequested))
{
}

TagLib::FileName BoundedFileStream::name() const
{
    return file.name();
}

TagLib::ByteVector BoundedFileStream::readBlock(unsigned long length)
{
    if (isSpent || isStopped)
        return TagLib::ByteVector();
    if (stopRequested && stopRequested()) {
        isStopped = true;
        return TagLib::ByteVector();
    }
    // Checked before reading: a length taken from a broken file may ask for
    // gigabytes.
    if (reads >= MAX_READS || length > MAX_BYTES - bytes) {
        isSpent = true;
        return TagLib::ByteVector();
    }
    ++reads;
    bytes += length;
    return file.readBlock(length);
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

void BoundedFileStream::seek(long offset, Position position)
{
    // Some searches step through the file by position, not by what they
    // read: once cut, each step must cost no more than a call.
    if (cut())
        return;
    file.seek(offset, position);
}

void BoundedFileStream::clear()
{
    file.clear();
}

long BoundedFileStream::tell() const
{
    return file.tell();
}

long BoundedFileStream::length()
{
    return file.length();
}

void BoundedFileStream::truncate(long)
{
}
