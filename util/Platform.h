#pragma once

#include "ConnectionTarget.h"

#include <QList>
#include <QString>
#include <QStringList>

class DocumentOpener;
class PrivilegedRunner;

// How the programs reach the machine they run on: its and the user's names,
// the data and cache folders, opening a downloaded installer, running a tool
// with administrator rights, starting the uninstall, and where the iTunes
// library file lies. Synchronous, on the calling thread.

// The name the user gave the computer (the pretty host name), else the host
// name; empty when there is neither.
QString computerName();
// The user's full name from the password database, else the login name.
QString fullUserName();
QString userName();

// The path in Unicode normalisation form C; a null string for an empty path
// or one of 2048 bytes or more in UTF-8.
QString getFullPath(const QString& path);
// $XDG_DATA_HOME/<organisation>.
QString systemDataPath();
// A folder of ours under $XDG_CACHE_HOME (never the cache root itself); not
// created here.
QString userCachedDataPath();
// The iTunes library file at its default places, else a null string.
QString itmlPath();

// Opens the installer with the desktop's opener; true when the opener started.
bool installUpdate(const QString& path);
// Opens a web page with the desktop's opener; true when the opener started.
bool openUrl(const QString& url);
// Asks once for administrator rights; a refusal leaves the process without them.
void authorize(const QString& prompt);
// Starts tool with administrator rights; true when it was started.
bool authExec(const QString& tool, const QStringList& arguments);
// Runs tool with administrator rights (asking first when the process has no
// rights yet) and waits for it; true when it ran and was not ended by a signal.
bool executeCommand(const QString& prompt, const QString& tool, const QStringList& arguments);
// Starts OrvaneSource, beside the running program, with administrator rights
// to remove the installation.
void triggerUninstall();

// Network shares are not supported here: both log a warning and return false.
bool makeNetConnection(const QString& share, const QString& user, const QString& password,
    const QList<ConnectionTarget>& targets, bool flag);
bool closeNetConnection(const QString& share, bool flag);

// Replace the privileged runner or the document opener (not owned; null
// restores the default). A new runner starts without rights.
void setPrivilegedRunner(PrivilegedRunner* runner);
void setDocumentOpener(DocumentOpener* opener);
