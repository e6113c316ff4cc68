/*
 * Runs helper programs for tests within a time limit, collects their output, and prepares the
 * environment they inherit. At the centre is run, which spawns a child and pumps its pipes; the
 * sqlite3, Python and cached variants go through it, while the served variant keeps one QProcess
 * per script and exchanges lines of JSON with it. Failures come back in ProcessResult rather than
 * as exceptions. The rest looks up paths and programs and reads memory figures from /proc.
 */
#include "TestSupport.h"
#include "BuildPaths.h"
#include "OfflineHosts.h"


#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace OrvaneTest {

IsolatedEnvironment::IsolatedEnvironment()
{
    const QString root = m_dir.path();
    const char* const folders[][2] = {
        {"HOME", "/home"},
        {"XDG_CONFIG_HOME", "/config"},
        {"XDG_DATA_HOME", "/data"},
        {"XDG_CACHE_HOME", "/cache"},
    };
    // qputenv changes the environment of the whole process, and run hands that to its children.
    // The destructor removes the folders but leaves the variables set, so the object has to
    // outlive everything that uses them.
    for (const auto& folder : folders) {
        const QString path = root + QLatin1String(folder[1]);
        QDir().mkpath(path);
        qputenv(folder[0], path.toLocal8Bit());
    }
    // No web service's real host is asked for: the program under test and
    // those it starts with these folders find stand-ins that refuse.
    writeOfflineServiceSettings(root + QStringLiteral("/config"));
    refuseConnectionsByName();
}

IsolatedEnvironment::~IsolatedEnvironment() = default;

QString IsolatedEnvironment::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString testsPath(const QString& relative)
{
    // QDir::filePath gives an absolute path back unchanged, so callers may pass one too.
    return QDir(testsDir()).filePath(relative);
}

namespace {

// A pipe whose ends close on exec; the child's end is duplicated onto its
// standard stream by the spawn.
struct TestSupportPipe
{
    // -1 marks an end that is closed or was never opened; run's loop tests for it to see which
    // streams are still live.
    int fds[2] = {-1, -1};
    // The flag is set as the pipe is made, so a child spawned by another thread at that moment
    // can't inherit an end and hold the stream open.
    bool open() { return ::pipe2(fds, O_CLOEXEC) == 0; }
    // Can be called again for the same end: the reset to -1 keeps the destructor from closing a
    // number the system has since given to another file.
    void close(int end)
    {
        if (fds[end] >= 0)
            ::close(fds[end]);
        fds[end] = -1;
    }
    ~TestSupportPipe()
    {
        close(0);
        close(1);
    }
};

}

// Spawns the child, pumps its streams until both outputs end, then reaps it. Exit code -1 without
// crashed means that no exit status was obtained, as when the spawn failed; a timeout reads as
// crashed with SIGKILL, 9.
ProcessResult run(const QString& program, const QStringList& arguments, const QByteArray& input,
                  int timeoutMs)
{
    ProcessResult result;
    // "python3" is the interpreter the build found, not whatever PATH gives
    // first (a version manager's shim there costs a shell script per call).
    const QByteArray path = QFile::encodeName(
        program == QLatin1String("python3") ? QStringLiteral(ORVANE_PYTHON3) : program);
    QList<QByteArray> encoded {path};
    for (const QString& argument : arguments)
        encoded.append(QFile::encodeName(argument));
    // argv holds bare pointers into encoded, which must stay alive and unchanged until the spawn.
    // The first entry is the program itself and a null ends the list.
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    TestSupportPipe in, out, err;
    if (!in.open() || !out.open() || !err.open())
        return result;
    // posix_spawn starts the child without copying the test's address space
    // (a fork of a sanitized test program copies gigabytes of page tables
    // and then faults on every page either side writes); as QProcess does,
    // the child gets SIGPIPE back, which Qt's sockets ignore in the test.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates don't carry the close-on-exec flag, so of these pipes the child keeps just
    // its standard streams.
    posix_spawn_file_actions_adddup2(&actions, in.fds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // A child inherits the calling thread's signal mask; the empty set unblocks whatever that
    // thread had blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // Returns an error number instead of setting errno. A name without a slash is looked up on
    // PATH.
    const int spawned = posix_spawnp(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return result;
    // The child's ends must be closed here: while this process held a write end of out or err,
    // reading them would never reach end of file.
    in.close(0);
    out.close(1);
    err.close(1);
    // Without input, the child sees end of file at once instead of waiting. With input, writes
    // must not block: a child that fills its output pipe before it has read everything would
    // otherwise wait for this process while this process waits for it.
    if (input.isEmpty()) {
        in.close(1);
    } else {
        // A child that ends without reading its input fails the write, not
        // the test (QProcess ignores SIGPIPE the same way).
        ::signal(SIGPIPE, SIG_IGN);
        ::fcntl(in.fds[1], F_SETFL, O_NONBLOCK);
    }

    QElapsedTimer clock;
    clock.start();
    qint64 written = 0;
    bool timedOut = false;
    char buffer[65536];
    while (out.fds[0] >= 0 || err.fds[0] >= 0) {
        pollfd polled[3];
        int count = 0;
        for (int fd : {out.fds[0], err.fds[0]}) {
            if (fd >= 0)
                polled[count++] = {fd, POLLIN, 0};
        }
        if (in.fds[1] >= 0)
            polled[count++] = {in.fds[1], POLLOUT, 0};
        // The limit spans the whole run: of 30000 ms with 12000 gone, poll may wait 18000.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // After an interrupted poll every revents is still the 0 set above, so the loop below
        // skips all entries and the next round polls again.
        if (::poll(polled, nfds_t(count), int(left)) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            if (!polled[i].revents)
                continue;
            if (polled[i].fd == in.fds[1]) {
                // A pipe may take just a part: if 65536 of 100000 bytes went out, the next write
                // starts there and offers 34464. Closing after the last byte gives the child its
                // end of file; a child that stopped reading ends the writing through the error
                // branch.
                const ssize_t n = ::write(in.fds[1], input.constData() + written, size_t(input.size() - written));
                if (n > 0)
                    written += n;
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                    in.close(1);
                continue;
            }
            // A hang-up can be reported while data is still in the pipe, so the stream counts as
            // ended only when a read gives 0 or a lasting error.
            const ssize_t n = ::read(polled[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (polled[i].fd == out.fds[0] ? result.out : result.err).append(buffer, int(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                (polled[i].fd == out.fds[0] ? out : err).close(0);
            }
        }
    }
    in.close(1);
    int status = 0;
    if (timedOut) {
        ::kill(pid, SIGKILL);
        // Reaps the killed child so that no zombie stays behind; output read before the limit
        // remains in the result.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.crashed = true;
        result.exitCode = SIGKILL;
        return result;
    }
    // Both streams ended: the child has ended, or ends now, unless it
    // closed them and goes on (killed at the time limit, as ever).
    const int exited = int(::syscall(SYS_pidfd_open, pid, 0));
    if (exited >= 0) {
        pollfd polled {exited, POLLIN, 0};
        // A negative timeout would make poll wait forever; with the time used up, qMax gives 0 and
        // poll just checks.
        while (::poll(&polled, 1, int(qMax<qint64>(0, timeoutMs - clock.elapsed()))) < 0 && errno == EINTR) {
        }
        ::close(exited);
        if (!polled.revents) {
            ::kill(pid, SIGKILL);
            result.crashed = true;
        }
    }
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return result;
    }
    if (result.crashed) {
        result.exitCode = SIGKILL;
        return result;
    }
    // A child that calls exit(3) gives 3 and no crash; one ended by SIGSEGV gives 11 and crashed.
    result.crashed = !WIFEXITED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    return result;
}

ProcessResult runSqlite3(const QStringList& arguments)
{
    // The -cmd command runs before the SQL in arguments, so the wait holds from the first
    // statement. It stays below run's default limit of 30 s, which leaves sqlite3 time to report
    // the lock itself.
    return run(QStringLiteral("sqlite3"), QStringList {"-cmd", ".timeout 20000"} + arguments);
}

ProcessResult runPython(const QString& script, const QStringList& arguments,
                        const QByteArray& input, int timeoutMs)
{
    return run(QStringLiteral(ORVANE_PYTHON3), QStringList {testsPath(script)} + arguments, input,
               timeoutMs);
}

namespace {

// The scripts kept running by runPythonServed, ended with the application.
QHash<QString, QProcess*>* servedScripts = nullptr;

// Runs as the application is destroyed. Closing the write channel gives each script end of file;
// one still running after 10 s is killed. The null pointer at the end lets a later application
// object start and register afresh.
void stopServedScripts()
{
    if (!servedScripts)
        return;
    for (QProcess* process : qAsConst(*servedScripts)) {
        process->closeWriteChannel();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished();
        }
        delete process;
    }
    delete servedScripts;
    servedScripts = nullptr;
}

// Null tells the caller to run the script the ordinary way. The thread check keeps the unguarded
// hash and its QProcess objects on the main thread.
QProcess* servedScript(const QString& script, int timeoutMs)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    if (!servedScripts) {
        servedScripts = new QHash<QString, QProcess*>;
        qAddPostRoutine(stopServedScripts);
    }
    // A reference into the hash: assigning to process updates the entry, and a new script starts
    // out as null.
    QProcess*& process = (*servedScripts)[script];
    if (process && process->state() != QProcess::Running) {
        delete process;
        process = nullptr;
    }
    if (!process) {
        process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(ORVANE_PYTHON3), {testsPath(script), QStringLiteral("serve")});
        if (!process->waitForStarted(timeoutMs)) {
            delete process;
            process = nullptr;
        }
    }
    return process;
}

}

ProcessResult runPythonServed(const QString& script, const QStringList& arguments, int timeoutMs)
{
    QProcess* process = servedScript(script, timeoutMs);
    if (!process)
        return runPython(script, arguments, QByteArray(), timeoutMs);
    ProcessResult result;
    // Compact JSON escapes a newline inside an argument, so a request is exactly one line: the
    // arguments a and b go out as ["a","b"].
    process->write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
    const QJsonObject answer = QJsonDocument::fromJson(readLine(process, timeoutMs)).object();
    // Empty covers a missing line as well as one that is no JSON object. Killing the process also
    // discards a late answer, which the next call would otherwise take for its own.
    if (answer.isEmpty()) {
        // Gone or out of time: the next call starts it again.
        process->kill();
        process->waitForFinished();
        result.crashed = true;
        result.err = script.toUtf8() + " gave no answer to " + arguments.join(' ').toUtf8();
        return result;
    }
    result.exitCode = answer.value(QStringLiteral("exit")).toInt(-1);
    result.out = answer.value(QStringLiteral("out")).toString().toUtf8();
    result.err = answer.value(QStringLiteral("err")).toString().toUtf8();
    return result;
}

// A cache entry is a folder named by the key, holding the generated result as "made" and the
// script's output as "stdout". The lock file lies beside the folder, so clearing the entry leaves
// the lock in place.
ProcessResult runPythonCached(const QString& script, const QString& output,
                              const QStringList& arguments, const QStringList& inputs,
                              int timeoutMs)
{
    const QString cacheRoot = qEnvironmentVariable("ORVANE_TEST_CACHE");
    if (cacheRoot.isEmpty())
        return runPython(script, QStringList {output} + arguments, QByteArray(), timeoutMs);
    // The texts the result comes from are its key: an edited generator or
    // schema never finds the result of the old text.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& file : QStringList {script} + inputs) {
        QFile source(testsPath(file));
        if (!source.open(QIODevice::ReadOnly))
            return runPython(script, QStringList {output} + arguments, QByteArray(), timeoutMs);
        hash.addData(source.readAll());
    }
    // Arguments can't contain a null character, so "ab", "c" and "a", "bc" give different keys.
    // The output path stays out of the key, as it differs between the tests that share an entry.
    hash.addData((QStringList {script} + arguments).join(QChar(0)).toUtf8());
    const QByteArray key = hash.result().toHex();
    const QString entry = cacheRoot + QLatin1Char('/') + QString::fromLatin1(key);
    const QString made = entry + QStringLiteral("/made");
    const QString outFile = entry + QStringLiteral("/stdout");
    ProcessResult result;
    if (!QDir().mkpath(cacheRoot)) {
        result.err = "cannot make the generated files' cache " + cacheRoot.toUtf8();
        return result;
    }
    // One test generates; the others wait for it and copy.
    QLockFile lock(entry + QStringLiteral(".lock"));
    // Zero switches off expiry by age, so a long generation isn't taken for an abandoned one; a
    // lock whose process has died can still be taken over.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(timeoutMs)) {
        result.err = "timed out waiting for another test's " + script.toUtf8();
        return result;
    }
    if (!QFile::exists(outFile)) {
        // Clears what an interrupted generation may have left, since an entry without its stdout
        // file is unfinished.
        run(QStringLiteral("rm"), {QStringLiteral("-rf"), entry});
        QDir().mkpath(entry);
        result = runPython(script, QStringList {made} + arguments, QByteArray(), timeoutMs);
        if (result.exitCode != 0 || result.crashed) {
            run(QStringLiteral("rm"), {QStringLiteral("-rf"), entry});
            return result;
        }
        // Renamed into place last: the existence of outFile is what tells other tests that the
        // entry is complete.
        QFile out(outFile + QStringLiteral(".part"));
        if (!out.open(QIODevice::WriteOnly) || out.write(result.out) != result.out.size()
            || !out.flush() || !QFile::rename(out.fileName(), outFile)) {
            result.exitCode = -1;
            result.err = "cannot keep the output of " + script.toUtf8();
            return result;
        }
    } else {
        QFile out(outFile);
        if (!out.open(QIODevice::ReadOnly))
            return result;
        result.out = out.readAll();
        result.exitCode = 0;
    }
    lock.unlock();
    // With -T, output is the copy's own name; otherwise an existing output folder would receive
    // the copy inside it, as output/made.
    const ProcessResult copied = run(QStringLiteral("cp"),
                                     {QStringLiteral("-a"), QStringLiteral("-T"), made, output},
                                     QByteArray(), timeoutMs);
    if (copied.exitCode != 0) {
        result.exitCode = copied.exitCode;
        result.err = copied.err;
    }
    return result;
}

QProcess* startPython(const QString& script, const QStringList& arguments, QByteArray* firstLine,
                      int timeoutMs)
{
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(ORVANE_PYTHON3), QStringList {testsPath(script)} + arguments);
    // A process that didn't start is returned as well, with firstLine untouched, so the caller has
    // to look at its state.
    if (!process->waitForStarted(timeoutMs))
        return process;
    if (firstLine)
        *firstLine = readLine(process, timeoutMs);
    return process;
}

bool havePrograms(const QStringList& names)
{
    for (const QString& name : names) {
        if (QStandardPaths::findExecutable(name).isEmpty()
            && QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin"}).isEmpty())
            return false;
    }
    return true;
}

QByteArray readLine(QProcess* process, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Waits for a whole line, not just for some bytes, in slices of 100 ms so that the limit and
    // the process's state are checked in between.
    while (!process->canReadLine() && clock.elapsed() < timeoutMs
           && process->state() != QProcess::NotRunning)
        process->waitForReadyRead(100);
    return process->readLine().trimmed();
}

}

namespace OrvaneTest {

QString buildPath(const char* variable)
{
    // An empty value counts as unset. qFatal ends the program, so callers never get an empty path.
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty())
        qFatal("%s is not set: run the test through ctest, which sets it", variable);
    return path;
}

namespace {

QString procFile(qint64 pid, const char* name)
{
    return pid > 0 ? QString("/proc/%1/%2").arg(pid).arg(name) : QString("/proc/self/%1").arg(name);
}

}

qint64 procStatusKb(qint64 pid, const char* key)
{
    QFile status(procFile(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The key needs its colon: "VmRSS:" on a line "VmRSS: 1234 kB" leaves "1234 kB", whose first
    // word gives 1234.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetMemoryPeak(qint64 pid)
{
    // The new peak starts from the resident size at this moment, not from zero.
    QFile clear(procFile(pid, "clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace OrvaneTest
