#pragma once

#include "TagSplice.h"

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

using Reader = SlimTag::Reader;

// Tags up to this size are read as they are: a few hundred megabytes at
// most in the tag reader, whatever they hold. Larger than in other tags:
// an old tag unsynchronised whole cannot be made slim, and covers of a few
// megabytes are common.
constexpr unsigned long SLIM_FROM = 16UL * 1024 * 1024;
constexpr unsigned long TEXT_KEPT = SlimTag::TEXT_KEPT;
constexpr unsigned long OTHERS_KEPT = SlimTag::OTHERS_KEPT;
constexpr unsigned long PICTURE_KEPT = SlimTag::PICTURE_KEPT;
// The largest compressed frame kept, in any tag: the tag reader inflates it
// whole, to a thousand times its size at most. Taggers hardly ever compress.
constexpr unsigned long COMPRESSED_KEPT = 4UL * 1024;

// When the file starts with an ID3v2 tag larger than SLIM_FROM, or with a
// tag that holds a compressed frame larger than COMPRESSED_KEPT: true, with
// the tag to read in place of the file's first `replaced` bytes (the whole
// tag, footer included). False for every other file, whose tag is read as
// it is. pictureLeftOut, when given, is set to the size of the first
// picture's frame when the slim tag leaves it out (larger than
// PICTURE_KEPT), else to 0.
bool make(Reader const& read, TagLib::ByteVector& slim, long& replaced,
          unsigned long* pictureLeftOut = nullptr);

// Where the ID3v2 tag at the file's start ends (its footer included); 0
// when the file starts with none.
long tagEnd(Reader const& read);

}
