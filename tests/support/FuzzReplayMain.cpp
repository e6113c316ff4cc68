// Replays a fuzz corpus without libFuzzer: every file below the folders
// (or the files) named on the command line is fed to the entry point once.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// An entry point that keeps objects between inputs may define this to free
// them (and stop their threads) before the process exits: a thread still
// running while the libraries' globals are destroyed crashes the replay.
extern "C" __attribute__((weak)) void OrvaneFuzzReplayDone();

static void replay(const QString& path, int& count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                           size_t(bytes.size()));
    ++count;
}

int main(int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                replay(it.next(), count);
        } else {
            replay(arg, count);
        }
    }
    if (OrvaneFuzzReplayDone)
        OrvaneFuzzReplayDone();
    std::printf("replayed %d inputs\n", count);
    return count > 0 ? 0 : 1;
}
