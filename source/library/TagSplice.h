#pragma once

#include <functional>
#include <vector>

#include <taglib/tbytevector.h>

// A tag too large to be handed to the tag reader as it is, and what it is
// handed instead: the tag reader holds every text of a tag some ten times
// over while it reads it, with no read of the file meanwhile that a stop
// could end. A splice puts a slim copy of a tag (or a changed header of an
// atom or block that holds one) in place of `replaced` bytes of the file at
// `offset`; the rest of the file follows at offsets moved by the
// difference, so that the tag reader finds all else where it expects it.
struct TagSplice
{
    long offset = 0;
    long replaced = 0;
    TagLib::ByteVector bytes;
    // The size of the picture the slim copy leaves out, being larger than
    // PICTURE_KEPT; 0 when it leaves none out.
    unsigned long pictureLeftOut = 0;
};

using TagSplices = std::vector<TagSplice>;

namespace SlimTag {

// Reads the file's bytes at an offset (fewer at its end, none once reading
// is given up or stopped).
using Reader = std::function<TagLib::ByteVector(long offset, unsigned long length)>;

// Item lists, tags and comments up to this size are read as they are. The
// tag reader takes up to a second for a few megabytes of text, a time no
// stop can cut short, and ten times their size in memory; real ones are
// larger only by a cover, which a slim copy keeps.
constexpr unsigned long SLIM_FROM = 1UL * 1024 * 1024;
// What a long text keeps: far more than the library keeps (it cuts every
// text to 1,024 UTF-16 units).
constexpr unsigned long TEXT_KEPT = 64UL * 1024;
// All the items but the picture together.
constexpr unsigned long OTHERS_KEPT = 4UL * 1024 * 1024;
// The largest picture kept: a real cover's size.
constexpr unsigned long PICTURE_KEPT = 32UL * 1024 * 1024;

// How many of the first `most` bytes of UTF-8 text to keep so that no
// character is cut in two (which would make the reader drop the whole
// text). `text` holds at least one byte more than `most` when it goes on.
unsigned long utf8Cut(TagLib::ByteVector const& text, unsigned long most);

// The UTF-8 text of `length` bytes at `offset`: whole up to TEXT_KEPT,
// else its start cut on a character's boundary. Never more than the text.
TagLib::ByteVector textStart(Reader const& read, long offset, unsigned long length);

}
