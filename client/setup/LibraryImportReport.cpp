#include "LibraryImportReport.h"

#include <QDebug>

QString fileFormatIdentForTuple(QList<QVariant> tuple)
{
    return QStringLiteral("%1-%2-%3-%4")
        .arg(tuple.value(0).toString())
        .arg(tuple.value(1).toInt())
        .arg(tuple.value(2).toInt())
        .arg(tuple.value(3).toBool() ? 1 : 0);
}

QString translateFileFormat(QString code)
{
    static const struct
    {
        const char* code;
        const char* shown;
    } formats[] = {{"aac", "AAC Audio"}, {"alac", "Apple Lossless"}, {"aiff", "AIFF"},
        {"vorbis", "Ogg Vorbis"}, {"mp3", "MPEG Layer-3 Audio"}, {"wav", "WAV Audio"},
        {"flac", "FLAC"}, {"wma", "Windows Media"}};
    const QString lower = code.toLower();
    for (const auto& format : formats) {
        if (lower == QLatin1String(format.code))
            return QString::fromLatin1(format.shown);
    }
    qWarning() << "unknown track file format:" << lower;
    return QStringLiteral("unknown");
}

QString fileFormatBitRate(int sampleRate, int bits)
{
    if (sampleRate > 999 || bits > 0)
        return QStringLiteral("%1/%2bit").arg(sampleRate / 1000).arg(bits);
    return QStringLiteral("-");
}
