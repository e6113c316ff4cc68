#pragma once

#include "TagSplice.h"

// The item list of an MP4 file ("moov/udta/meta/ilst") too large to be read
// as it is: the tag reader reads each item whole and holds its text some
// ten times over. The slim list keeps the items in their order; a long text
// keeps its start, the first cover stays whole up to the size of a real
// cover, the other large items are left out. The atoms that hold the list
// are given their new sizes.
namespace SlimMp4Tag {

// When the file is an MP4 file whose item list is larger than
// SlimTag::SLIM_FROM: true, with the splices that make it slim added.
bool make(SlimTag::Reader const& read, long fileLength, TagSplices& splices);

}
