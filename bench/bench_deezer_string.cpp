// Decodes a Deezer answer's "\u" escapes with QDeezerString: reads the
// file named by the first argument, writes the decoded text as UTF-8 to
// the second, and prints the best of five runs as "SECONDS <s>". Driven by
// bench/deezer_string_vs_python.py, which times Python beside it.
#include "services/DeezerString.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_deezer_string INPUT OUTPUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(in.readAll());
    QString decoded;
    qint64 best = -1;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        decoded = QDeezerString(text);
        const qint64 ns = timer.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(decoded.toUtf8());
    std::printf("SECONDS %.6f\n", double(best) / 1e9);
    return 0;
}
