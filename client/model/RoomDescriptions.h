#pragma once

#include "TrackId.h"

#include <QVariant>

class PlaybackInfo;
class QObject;

// How the room makes, compares and reads the playback descriptions of what
// its players play: PlaybackInfo's unless Room::setDescriptions sets others
// (tests do). With an empty set the room keeps no description:
// currentPlayback() is null and currentTrack() invalid.
struct RoomDescriptions
{
    // A new description for a "playbackInfo" report (an empty map: nothing
    // playing); the caller owns it. Never null.
    PlaybackInfo* (*create)(const QVariant& report) = nullptr;
    // Whether the report still names what the description describes.
    bool (*isCurrent)(const PlaybackInfo* info, const QVariant& report) = nullptr;
    TrackId (*trackId)(const PlaybackInfo* info) = nullptr;
    // The description as an object: its signal changed(), its class name,
    // its deletion.
    QObject* (*object)(PlaybackInfo* info) = nullptr;
};
