#pragma once

// The number of threads this process runs now, the calling one included;
// -1 where the system does not say (Linux lists them under /proc/self/task).
int runningThreadCount();
