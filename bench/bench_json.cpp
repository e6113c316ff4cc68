// Reads and writes a 10 MB JSON-RPC-like answer (20,000 track maps) and a
// deeply nested document with our codec and with Qt's QJsonDocument, on the
// same data in the same run. Both sides start from (and end in) UTF-8 bytes,
// as the transports do.
#include "JSON.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <cstdio>
#include <functional>

// Builds the answer from the loop index alone, so each run measures the same data. It mixes
// integers, fractions, booleans, a null and text outside ASCII, so many kinds of value are
// exercised. Track 1501 gets artist 1, album 1 and track number 6.
static QVariant trackList()
{
    QVariantList tracks;
    for (int i = 0; i < 20000; ++i) {
        QVariantMap t;
        t.insert("id", 100000 + i);
        t.insert("title", QStringLiteral("Track number %1 – Café “Lumière” part").arg(i));
        t.insert("artist", QStringLiteral("Artist %1 & the Orchestra of Björk").arg(i % 300));
        t.insert("album", QStringLiteral("Album %1 (Remastered Deluxe Edition)").arg(i % 1500));
        t.insert("album-id", i % 1500);
        t.insert("composer", QStringLiteral("Composer %1").arg(i % 90));
        t.insert("genre", QStringLiteral("Electronic/Ambient"));
        t.insert("duration", 180 + i % 240);
        t.insert("track-number", i % 17 + 1);
        t.insert("disc", 1);
        t.insert("year", 1970 + i % 50);
        t.insert("rating", (i % 100) / 10.0 + 0.25);
        t.insert("explicit", i % 7 == 0);
        // The index is padded with zeros to 12 digits: 42 gives 000000000042.
        t.insert("source", QStringLiteral("b1e55c2a-4f6e-4e4d-9a0b-%1").arg(i, 12, 10, QChar('0')));
        t.insert("url", QStringLiteral("http://10.0.0.2:50003/tracks/b1e55c2a/%1.flac").arg(i));
        t.insert("artwork", QStringLiteral("/images/%1.jpg").arg(i % 1500));
        t.insert("path", QStringLiteral("/Users/someone/Music/Artist %1/Album %2/%3 Track.flac")
                             .arg(i % 300).arg(i % 1500).arg(i));
        tracks.append(t);
    }
    return QVariantMap{{"error", QVariant()}, {"id", 17}, {"result", tracks}};
}

// Builds 500 separate chains, each a small leaf map wrapped 200 times.
static QVariant nested()
{
    QVariantList outer;
    for (int n = 0; n < 500; ++n) {
        QVariant v = QVariantMap{{"leaf", n}, {"name", QStringLiteral("deep")}};
        // Wraps from the inside out, a map at even depths and a list at odd ones, so the outermost
        // layer, depth 199, is a list.
        for (int depth = 0; depth < 200; ++depth) {
            if (depth % 2)
                v = QVariantList{v, depth};
            else
                v = QVariantMap{{"child", v}, {"level", depth}};
        }
        outer.append(v);
    }
    return outer;
}

// Best of a few runs, in MB/s of the JSON bytes.
static double rate(qint64 bytes, const std::function<void()>& work)
{
    // -1 marks that no run has been timed yet.
    qint64 best = -1;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const qint64 ns = timer.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
    }
    // A megabyte is 1024 * 1024 bytes here, so 1048576 bytes in 10 ms give 100 MB/s.
    return double(bytes) / (1024.0 * 1024.0) / (double(best) / 1e9);
}

// Measures writing and reading of one value with both codecs. Each side reads back the bytes it
// wrote itself, and its rate is based on its own byte count, so a ratio of MB/s equals the ratio
// of times only when both texts are equally long.
static void compare(const char* name, const QVariant& value)
{
    const QByteArray ours = JSON::VariantToJSON(value).toUtf8();
    const QByteArray qts = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
    std::printf("%s: ours %.1f MB, Qt %.1f MB of JSON\n", name, ours.size() / 1048576.0,
                qts.size() / 1048576.0);

    // Writes to a volatile must be carried out, so the compiler cannot discard the results of the
    // timed work.
    volatile int sink = 0;
    const double writeOurs = rate(ours.size(), [&] { sink = JSON::VariantToJSON(value).toUtf8().size(); });
    const double writeQt = rate(qts.size(), [&] {
        sink = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact).size();
    });
    // Our parser takes a QString, so decoding the UTF-8 is part of the timed work.
    const double readOurs = rate(ours.size(), [&] {
        sink = JSON::JSONToVariant(QString::fromUtf8(ours)).isValid();
    });
    // toVariant is timed too, so that Qt's side also ends with a QVariant and not with its own
    // document type.
    const double readQt = rate(qts.size(), [&] {
        sink = QJsonDocument::fromJson(qts).toVariant().isValid();
    });
    Q_UNUSED(sink);
    std::printf("%s write: ours %.1f MB/s, Qt %.1f MB/s\n", name, writeOurs, writeQt);
    std::printf("%s read:  ours %.1f MB/s, Qt %.1f MB/s\n", name, readOurs, readQt);
    // Above 1 our codec has the higher rate. The name passed in becomes part of the label, as in
    // json_tracks_write.
    std::printf("RATIO json_%s_write %.3f\n", name, writeOurs / writeQt);
    std::printf("RATIO json_%s_read %.3f\n", name, readOurs / readQt);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    compare("tracks", trackList());
    compare("nested", nested());
    return 0;
}
