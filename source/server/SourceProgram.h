#pragma once

#include <QStringList>

class QCoreApplication;

// The steps of the desktop source's main that are not the server itself.

// Sets the program's identity and start time, creates the settings store
// and logs what it set.
void dumpInfo(QCoreApplication* app);

// "OrvaneSource uninstall <program file>": writes the uninstall script to a
// new file of the temporary folder and starts it detached with the folder
// of that program file to clean. Returns the exit status: 0 once the script
// runs, non-zero (nothing written or run) when the path or a step fails.
int runUninstallMode(const QStringList& arguments);

// Whether path names one of our installed program files (Orvane,
// OrvaneSource or Tracer), the only thing the uninstall may be given.
bool isUninstallTarget(const QString& path, QString* reason);
