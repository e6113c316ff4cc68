#include "DetachedProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads exactly `size` bytes unless the pipe ends first; the count read.
ssize_t readWhole(int fd, void* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, static_cast<char*>(data) + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

void closeBoth(int fds[2])
{
    ::close(fds[0]);
    ::close(fds[1]);
}

}

qint64 startDetachedProcess(const QString& program, const QStringList& arguments)
{
    // Everything the children use is made here, before the first fork.
    std::vector<std::string> strings;
    strings.push_back(QFile::encodeName(program).toStdString());
    for (const QString& argument : arguments)
        strings.push_back(QFile::encodeName(argument).toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return -1;
    // The started process's id, from the child between; the exec's errno,
    // from the started process should the exec fail (its end closes with a
    // successful exec).
    int idPipe[2];
    int execPipe[2];
    if (::pipe2(idPipe, O_CLOEXEC) != 0) {
        ::close(null);
        return -1;
    }
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        closeBoth(idPipe);
        ::close(null);
        return -1;
    }

    const pid_t between = ::fork();
    if (between == 0) {
        ::setsid();
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        const pid_t started = ::fork();
        if (started == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            ::execv(argv[0], argv.data());
            const int error = errno;
            (void)!::write(execPipe[1], &error, sizeof error);
            ::_exit(127);
        }
        (void)!::write(idPipe[1], &started, sizeof started);
        ::_exit(started > 0 ? 0 : 1);
    }
    ::close(null);
    ::close(idPipe[1]);
    ::close(execPipe[1]);
    if (between < 0) {
        ::close(idPipe[0]);
        ::close(execPipe[0]);
        return -1;
    }
    pid_t started = -1;
    const bool told = readWhole(idPipe[0], &started, sizeof started) == ssize_t(sizeof started);
    ::close(idPipe[0]);
    while (::waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Nothing comes once the exec succeeded: its end of the pipe closed.
    int execError = 0;
    const bool execFailed = readWhole(execPipe[0], &execError, sizeof execError) == ssize_t(sizeof execError);
    ::close(execPipe[0]);
    if (!told || started <= 0 || execFailed)
        return -1;
    return qint64(started);
}
