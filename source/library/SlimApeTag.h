#pragma once

#include "TagSplice.h"

// An APE tag at a file's end (before its ID3v1 tag, if any) too large to be
// read as it is: the tag reader reads it whole and holds each text some ten
// times over. The slim tag keeps the items in their order; a long text
// keeps its start, the first large binary item (the cover) stays whole up
// to the size of a real cover, the other large items are left out.
namespace SlimApeTag {

// When the file ends with an APE tag larger than SlimTag::SLIM_FROM: true,
// with the splice that makes it slim added.
bool make(SlimTag::Reader const& read, long fileLength, TagSplices& splices);

}
