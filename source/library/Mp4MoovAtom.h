#pragma once

#include <memory>

#include <taglib/mp4atom.h>

namespace TagLib {
class File;
}

// The "moov" atom of an MP4 file with all the atoms it holds, read without
// the file's other atoms: a fragmented file holds thousands of fragments,
// seven atoms each, that say nothing of its track or its tags. Null when the
// file holds none.
std::unique_ptr<TagLib::MP4::Atom> readMoovAtom(TagLib::File* file);
