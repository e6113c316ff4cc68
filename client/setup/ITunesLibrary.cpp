/*
 * Finds an iTunes library file in a folder and reads the persistent id out of its XML property
 * list. The file is streamed once: start, text and end events go to a small reader that pairs each
 * value with the key seen last. A file that turns out malformed yields no id, even if one was met
 * before the error.
 */
#include "ITunesLibrary.h"

#include "Platform.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <QXmlStreamReader>

namespace {

// Only a regular file counts: opening a FIFO or a device of that name would
// block the client's main thread.
bool itunesLibraryIsRegularFile(const QString& path)
{
    // A symbolic link to a regular file passes too, as QFileInfo follows links.
    return QFileInfo(path).isFile();
}

// Follows the keys and values of the property list; every pair passes
// through setKeyValue, so the last value of the wanted key wins.
class ITunesPersistentIdReader
{
public:
    QString persistentId;

    void startElement(const QStringRef& name)
    {
        if (name == QLatin1String("key")) {
            state = CollectingKey;
            currentKey.clear();
        } else if (name != QLatin1String("dict") && name != QLatin1String("array")
            && name != QLatin1String("plist")) {
            currentText.clear();
            state = CollectingValue;
        }
    }

    void characters(const QStringRef& text)
    {
        // One text may arrive in several events, hence the appending. After a value ends the state
        // stays CollectingValue, so white space gathers in currentText until the next value's
        // start clears it.
        if (state == CollectingValue)
            currentText += text;
        else if (state == CollectingKey)
            currentKey += text.toLatin1();
    }

    // The closing tag decides the value's type. For a key "Library Persistent ID" followed by a
    // string "AB12", the key's end only stops the collecting, and the string's end passes both to
    // setKeyValue.
    void endElement(const QStringRef& name)
    {
        if (name == QLatin1String("key"))
            state = Outside;
        else if (name == QLatin1String("integer"))
            setKeyValue(currentKey, currentText.toLongLong(nullptr, 10));
        else if (name == QLatin1String("string"))
            setKeyValue(currentKey, currentText);
        else if (name == QLatin1String("date"))
            setKeyValue(currentKey, QDateTime::fromString(currentText, Qt::TextDate));
        else if (name == QLatin1String("true"))
            setKeyValue(currentKey, true);
        else if (name == QLatin1String("false"))
            setKeyValue(currentKey, false);
    }

private:
    enum State { Outside, CollectingKey, CollectingValue };

    void setKeyValue(const QByteArray& key, const QVariant& value)
    {
        if (key == "Library Persistent ID")
            persistentId = value.toString();
    }

    State state = Outside;
    QByteArray currentKey;
    QString currentText;
};

} // namespace

QString detectITunesLibrary(const QString& folder)
{
    const QDir dir(folder);
    for (const char* name : { "iTunes Library.xml", "iTunes Music Library.xml" }) {
        const QString path = dir.absoluteFilePath(QLatin1String(name));
        if (itunesLibraryIsRegularFile(path))
            return path;
    }
    return QString();
}

QString itmlPersistentId(const QString& givenPath)
{
    const QString path = givenPath.isEmpty() ? itmlPath() : givenPath;
    QFile file(path);
    // The chain stops at the first failing test, so open is reached only for a readable regular
    // file.
    if (!itunesLibraryIsRegularFile(path) || !QFileInfo(path).isReadable()
        || !file.open(QIODevice::ReadOnly)) {
        qWarning().nospace() << "iTunes library XML not found / not readable:\n\t" << path;
        return QString();
    }

    QXmlStreamReader xml(&file);
    ITunesPersistentIdReader reader;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            reader.startElement(xml.name());
            break;
        case QXmlStreamReader::EndElement:
            reader.endElement(xml.name());
            break;
        case QXmlStreamReader::Characters:
            reader.characters(xml.text());
            break;
        default:
            break;
        }
    }
    // atEnd is also true after an error, so the loop ends either way and the two cases are told
    // apart here.
    if (xml.hasError()) {
        qWarning() << "iTunes library XML parsing failed";
        return QString();
    }
    return reader.persistentId;
}
