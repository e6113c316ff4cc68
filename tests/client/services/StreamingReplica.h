#pragma once

// The replica the streaming page tests share, written by python3's sqlite3:
// the users 3 (Ann) and 5 (Bo), and for 5 an account "carol" with a
// password under a service's key ("we7", "deezer").

#include "DatabasePaths.h"
#include "TestSupport.h"

namespace StreamingTest {

inline OrvaneTest::ProcessResult writeReplica(const QString& serviceKey, const QString& password)
{
    static const char* const script = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (3, 'Ann', 0)")
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (5, 'Bo', 0)")
db.execute("INSERT INTO user_data (user_id, key, json) VALUES (5, ?, ?)",
           (sys.argv[2], '{"credentialsValid": false, "password": "%s", "username": "carol"}' % sys.argv[3]))
db.commit()
)py";
    return OrvaneTest::run("python3", {"-c", script, dbFilePath(), serviceKey, password});
}

}
