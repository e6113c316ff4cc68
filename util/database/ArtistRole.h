#pragma once

// The role an artist plays on an album or track; each role is also the name
// of a column (DBase::DatabasePrivate::roleAsString).
enum ArtistRole {
    Performer = 0,
    Conductor = 1,
    Composer = 2
};
