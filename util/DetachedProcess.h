#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Starts program with arguments as a process of its own session, detached
// from this one (its parent is the system's once it runs), its standard
// channels on the null device. Between the forks and the exec nothing but
// system calls runs: a fork taken while another thread of this process
// holds an allocator's lock (a sanitizer's allocator keeps no fork
// handlers, and Qt's own detached start allocates in the child) would leave
// the new process waiting on that lock for ever, and this one waiting for
// its start. Returns its process id, or -1 when it could not be started
// (the program missing or not executable included).
qint64 startDetachedProcess(const QString& program, const QStringList& arguments);
