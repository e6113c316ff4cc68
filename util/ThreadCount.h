#pragma once

#include <QStringList>

// The number of threads this process runs now, the calling one included;
// -1 where the system does not say (Linux lists them under /proc/self/task).
int runningThreadCount();

// The names of those threads, as the system knows them (at most 15
// characters each); empty where the system does not say.
QStringList runningThreadNames();

// The system's id of the calling thread; 0 where the system has none.
qint64 currentSystemThreadId();

// Whether the thread of this process with that system id still exists; false
// where the system does not say.
bool systemThreadExists(qint64 id);
