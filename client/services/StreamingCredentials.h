#pragma once

#include "StreamingUserData.h"

#include <QString>

class DCController;

// Stores and reads the streaming account of a system user in the per-user
// data of the music database, under the service's key ("we7", "deezer").
// The we7 and Deezer pages forward to these.
class StreamingCredentials
{
public:
    static const char* const WE7_KEY;
    static const char* const DEEZER_KEY;

    // Sends the record to the master ("setUserData") when its firmware
    // takes it, else writes it into the client's replica. True when it was
    // stored or already equal (a record without a name, where the replica
    // holds no name nor password, is sent nowhere: there is nothing to
    // clear); false without a master, without a database,
    // for no single user (0 is all users) or when the write fails.
    static bool store(DCController* controller, int userId, const QString& key,
                      const StreamingUserData& data);
    // The record in the client's replica; the default record without a
    // database or without a row.
    static StreamingUserData read(DCController* controller, int userId, const QString& key);

    // Whether a master of this software version stores user data itself.
    static bool masterStoresUserData(const QString& softwareVersion);
};
