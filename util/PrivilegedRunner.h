#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Runs a tool with administrator rights. The default asks through pkexec
// (the desktop's polkit agent shows the prompt when the tool is started);
// tests put a runner of their own in its place with setPrivilegedRunner().
class PrivilegedRunner
{
public:
    virtual ~PrivilegedRunner();

    // Obtains the right to run privileged tools; status receives a code
    // for the log when it fails.
    virtual bool authorize(const QString& prompt, int* status);

    // Starts the tool as a child of this process and returns its process id,
    // or -1 with a code in status. The caller collects the child.
    virtual qint64 start(const QString& tool, const QStringList& arguments, int* status);

    // Whether a child's exit code says the rights were refused when it ran
    // (pkexec: 126 dismissed, 127 not authorised), so the tool never ran.
    virtual bool refusedAtStart(int exitCode) const;
};

// Starts program with arguments through posix_spawnp, without Qt's child
// handling, so that exactly this pid can be waited for. -1 and errno in
// status on failure.
qint64 spawnChild(const QString& program, const QStringList& arguments, int* status);
