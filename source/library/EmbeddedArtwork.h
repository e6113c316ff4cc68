#pragma once

#include <QByteArray>
#include <QString>

namespace TagLib {
class ByteVector;
class File;
namespace ID3v2 {
class Tag;
}
}

// The cover embedded in an audio file, as its bytes are stored there: the
// first ID3v2 "APIC" picture of an MPEG, AIFF or WAV file, the first MP4
// "covr" item, the first FLAC picture. Empty when there is none. Holds no
// state: safe on any thread, logs nothing.
QByteArray extractEmbeddedArtwork(QString path);
// The same, from a file already opened with its tag (and audio properties).
QByteArray extractEmbeddedArtwork(TagLib::File* file);
// The first "APIC" picture of the tag; the path plays no part.
QByteArray extractID3Artwork(QString path, TagLib::ID3v2::Tag* tag);
QByteArray convertBytes(TagLib::ByteVector const& bytes);
