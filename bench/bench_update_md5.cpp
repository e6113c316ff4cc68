// Checks a 200 MiB update file kept on disk with UpdateFile::createWithExisting
// beside md5sum on the same file, in the same run, the file warm in the page
// cache; best of five each, taken in turns. Prints the peak resident growth
// of the checks (goal: under 16 MiB) and RATIO update_md5_vs_md5sum
// (md5sum's time over ours, goal at least 0.9).
#include "BenchMemory.h"
#include "client/updates/UpdateFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const qint64 FILE_BYTES = qint64(200) * 1024 * 1024;
const int ROUNDS = 5;

// Runs md5sum on path; its digest (16 raw bytes), empty on failure.
QByteArray md5sum(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("md5sum"), { path });
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QByteArray();
    return QByteArray::fromHex(process.readAllStandardOutput().left(32));
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.img"));
    QProcess make;
    make.setStandardOutputFile(path);
    make.start(QStringLiteral("head"),
        { QStringLiteral("-c"), QString::number(FILE_BYTES), QStringLiteral("/dev/urandom") });
    if (!dir.isValid() || !make.waitForFinished(300000) || QFile(path).size() != FILE_BYTES) {
        std::fprintf(stderr, "cannot make the %lld-byte file\n", FILE_BYTES);
        return 1;
    }
    const QByteArray digest = md5sum(path);
    if (digest.size() != 16) {
        std::fprintf(stderr, "md5sum failed\n");
        return 1;
    }

    resetPeakRss();
    const qint64 rssBefore = statusBytes("VmRSS:");

    qint64 ours = -1;
    qint64 reference = -1;
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer timer;
        timer.start();
        UpdateFile* file = UpdateFile::createWithExisting(path, digest, nullptr);
        const qint64 ns = timer.nsecsElapsed();
        if (!file) {
            std::fprintf(stderr, "createWithExisting refused a matching file\n");
            return 1;
        }
        delete file;
        if (ours < 0 || ns < ours)
            ours = ns;

        timer.start();
        const QByteArray theirs = md5sum(path);
        const qint64 refNs = timer.nsecsElapsed();
        if (theirs != digest) {
            std::fprintf(stderr, "md5sum gave another digest\n");
            return 1;
        }
        if (reference < 0 || refNs < reference)
            reference = refNs;
    }
    const qint64 growth = statusBytes("VmHWM:") - rssBefore;

    std::printf("%-44s %12s %12s\n", "", "ours", "md5sum");
    std::printf("%-44s %12.1f %12.1f\n", "check of a 200 MiB file, best of 5 (ms)", ours / 1e6,
        reference / 1e6);
    std::printf("%-44s %12.0f %12.0f\n", "MiB/s", mib(FILE_BYTES) / (ours / 1e9),
        mib(FILE_BYTES) / (reference / 1e9));
    std::printf("peak RSS growth over the checks: %.1f MiB (goal under 16 MiB)\n", mib(growth));
    std::printf("RATIO update_md5_vs_md5sum %.3f\n", double(reference) / double(ours));
    return 0;
}
