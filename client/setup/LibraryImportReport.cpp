/*
 * Turns the loosely typed values of an import report into grouping keys and display text. The
 * functions keep no state and can be called in any order. Those that look at an entry share one
 * special code, "stopped-reading", which stands where a format code would and is compared in lower
 * case. Missing or unconvertible elements fall back to QVariant's defaults instead of failing.
 */
#include "LibraryImportReport.h"

#include "StringUtils.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
// The source's words for a write error come from the network.
const int REPORT_ERROR_IN_TEXT = 200;
const char STOPPED_READING[] = "stopped-reading";
}

QString fileFormatIdentForTuple(QList<QVariant> tuple)
{
    // A "flac" song at 96000 with 24 bits and no DRM gives "flac-96000-24-0". The path is left
    // out, so songs that differ only in their file share a group; the format's letter case is
    // kept.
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
    // Tested before the table, which has no entry for this code and would end in the warning
    // below.
    if (lower == QLatin1String(STOPPED_READING))
        return QCoreApplication::translate("ShareMusicDialog", "Left out");
    for (const auto& format : formats) {
        if (lower == QLatin1String(format.code))
            return QString::fromLatin1(format.shown);
    }
    qWarning() << "unknown track file format:" << lower;
    return QStringLiteral("unknown");
}

bool isStoppedReadingEntry(const QList<QVariant>& tuple)
{
    return tuple.value(0).toString().toLower() == QLatin1String(STOPPED_READING);
}

QString fileFormatBitRate(int sampleRate, int bits)
{
    // Either value is enough, and the integer division drops the remainder: 44100 and 16 give
    // "44/16bit", 0 and 24 give "0/24bit", while 999 and 0 give "-".
    if (sampleRate > 999 || bits > 0)
        return QStringLiteral("%1/%2bit").arg(sampleRate / 1000).arg(bits);
    return QStringLiteral("-");
}

QString incompleteImportText(const QVariant& incomplete, bool thisComputer)
{
    // An absent member arrives as an invalid QVariant, so it ends here too.
    if (incomplete.type() != QVariant::Map)
        return QString();
    const QVariantMap failure = incomplete.toMap();
    if (failure.value(QStringLiteral("disk-full")).toBool()) {
        return thisComputer
            ? QCoreApplication::translate(
                "ShareMusicDialog",
                "This computer's disk is full: the library cannot be brought up to date until "
                "space is freed on it. Once space is freed, the next scan brings it up to date.")
            : QCoreApplication::translate(
                "ShareMusicDialog",
                "The disk of the computer that shares this library is full: the library cannot be "
                "brought up to date until space is freed on it. Once space is freed, the next "
                "scan brings it up to date.");
    }
    // Line breaks and runs of spaces are folded before the length limit is applied. The result is
    // put in after translation, because the translated sentence still has to carry its %1.
    const QString error = elideString(
        failure.value(QStringLiteral("error")).toString().simplified(), REPORT_ERROR_IN_TEXT);
    if (!error.isEmpty()) {
        return (thisComputer
                    ? QCoreApplication::translate(
                        "ShareMusicDialog",
                        "The library could not be written to this computer's disk (%1): it "
                        "cannot be brought up to date until that is put right. Once it is, the "
                        "next scan brings it up to date.")
                    : QCoreApplication::translate(
                        "ShareMusicDialog",
                        "The library could not be written to the disk of the computer that "
                        "shares it (%1): it cannot be brought up to date until that is put "
                        "right. Once it is, the next scan brings it up to date."))
            .arg(error);
    }
    return QCoreApplication::translate(
        "ShareMusicDialog",
        "The last scan of this library did not complete: the next scan brings it up to date.");
}
