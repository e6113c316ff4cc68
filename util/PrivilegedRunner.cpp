/*
 * Starts tools with administrator rights by putting pkexec in front of them. authorize() checks
 * that pkexec can be found, start() spawns it through spawnChild(), and refusedAtStart() reads the
 * exit code once the caller has collected the child.
 */
#include "PrivilegedRunner.h"

#include <QDebug>
#include <QStandardPaths>

#include <cerrno>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

PrivilegedRunner::~PrivilegedRunner() = default;

bool PrivilegedRunner::authorize(const QString& prompt, int* status)
{
    // pkexec has no separate grant: its agent asks when the tool starts.
    // What can be checked now is that it is there to ask at all.
    if (QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty()) {
        if (status)
            *status = ENOENT;
        return false;
    }
    qDebug() << "PrivilegedRunner::authorize: pkexec will ask:" << prompt;
    if (status)
        *status = 0;
    return true;
}

qint64 PrivilegedRunner::start(const QString& tool, const QStringList& arguments, int* status)
{
    // The tool becomes pkexec's first argument, and the id returned is that of the pkexec process.
    return spawnChild(QStringLiteral("pkexec"), QStringList { tool } + arguments, status);
}

bool PrivilegedRunner::refusedAtStart(int exitCode) const
{
    return exitCode == 126 || exitCode == 127;
}

qint64 spawnChild(const QString& program, const QStringList& arguments, int* status)
{
    std::vector<std::string> strings;
    strings.push_back(program.toLocal8Bit().toStdString());
    for (const QString& argument : arguments)
        strings.push_back(argument.toLocal8Bit().toStdString());
    // Pointers are taken after the last push_back, since a growing vector moves its strings and
    // would leave them dangling.
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno, so rc goes into status as it
    // is. It searches PATH for a bare name such as pkexec.
    const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (status)
        *status = rc;
    return rc == 0 ? qint64(pid) : -1;
}
