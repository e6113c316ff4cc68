#pragma once

// Settings of the replication client, section "database". Joined with their
// section where read: SECTION_DATABASE + REPLICATION_TIMEOUT.

#include "Settings.h"

// clang-format off
namespace Settings {

// How long, in ms, the client waits for an answer to a change-set or row
// request, and for the next bytes of a clone, before it gives the attempt up.
inline const Key REPLICATION_TIMEOUT{QStringLiteral("replication-timeout"), QVariant(int(30000))};
// The largest master database file, in bytes, that a clone accepts.
inline const Key MAX_CLONE_SIZE{QStringLiteral("max-clone-size"), QVariant(int(1024 * 1024 * 1024))};
// How long, in ms, the client waits before it tries again after a failed
// clone or a master whose answers disagree; the wait doubles with each
// failure in a row, up to a few minutes.
inline const Key REPLICATION_RETRY_DELAY{QStringLiteral("replication-retry-delay"), QVariant(int(1000))};

}
// clang-format on
