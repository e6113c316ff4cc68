#pragma once

#include <functional>

#include <taglib/tbytevector.h>

// An ID3v2 tag at a file's start too large to be handed to the tag reader
// as it is, and what it is handed instead. The tag reader holds every text
// of a tag some ten times over while it reads it, and takes seconds for each
// ten megabytes, with no read of the file meanwhile that a stop could end:
// a tag of 240 MB of texts took 2 GB and minutes. The slim tag keeps the
// frames in their order; a long text keeps its start, far more of it than
// the library keeps (it cuts every text to 1,024 UTF-16 units); the first
// picture stays whole up to the size of a real cover; the other large frames
// are of no use here and are left out.
namespace SlimID3v2Tag {

// Reads the file's bytes at an offset (fewer at its end, none once reading
// is given up or stopped).
using Reader = std::function<TagLib::ByteVector(long offset, unsigned long length)>;

// Tags up to this size are read as they are: a few hundred megabytes at
// most in the tag reader, whatever they hold.
constexpr unsigned long SLIM_FROM = 16UL * 1024 * 1024;
// What a long frame of text keeps.
constexpr unsigned long TEXT_KEPT = 64UL * 1024;
// All the frames but the picture together.
constexpr unsigned long OTHERS_KEPT = 4UL * 1024 * 1024;
// The largest picture kept.
constexpr unsigned long PICTURE_KEPT = 32UL * 1024 * 1024;
// The largest compressed frame kept, in any tag: the tag reader inflates it
// whole, to a thousand times its size at most. Taggers hardly ever compress.
constexpr unsigned long COMPRESSED_KEPT = 4UL * 1024;

// When the file starts with an ID3v2 tag larger than SLIM_FROM, or with a
// tag that holds a compressed frame larger than COMPRESSED_KEPT: true, with
// the tag to read in place of the file's first `replaced` bytes (the whole
// tag, footer included). False for every other file, whose tag is read as
// it is.
bool make(Reader const& read, TagLib::ByteVector& slim, long& replaced);

// Where the ID3v2 tag at the file's start ends (its footer included); 0
// when the file starts with none.
long tagEnd(Reader const& read);

}
