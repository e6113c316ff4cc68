#pragma once

// What the desktop software updater's tests share with its fuzz entry
// point: desktop feeds written from a list of enclosures.

#include <QByteArray>
#include <QList>
#include <QString>

namespace DesktopUpdaterTest {

struct Enclosure
{
    QString version;
    QString url;
    // Absent from the element when null.
    QString md5;
};

inline QByteArray xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

inline QByteArray feed(const QList<Enclosure>& enclosures)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\">"
                     "<channel><title>Orvane</title>\n";
    for (const Enclosure& e : enclosures) {
        xml += "<item><title>Orvane " + xmlEscaped(e.version) + "</title><enclosure url=\""
               + xmlEscaped(e.url) + "\" version=\"" + xmlEscaped(e.version) + "\"";
        if (!e.md5.isNull())
            xml += " md5=\"" + xmlEscaped(e.md5) + "\"";
        xml += " type=\"application/octet-stream\"/></item>\n";
    }
    return xml + "</channel></rss>\n";
}

}
