#pragma once

// The property keys that more than one of SourceDb's source files use.
namespace SourceDbKeys {

// Kept with a library that the user added until the master has answered its
// first proposal: a stop in between must not make it a stranger's library.
inline constexpr char ALREADY_ACCEPTED[] = "already-accepted";

}
