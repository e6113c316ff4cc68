/*
 * Builds feed and enclosure URLs and finds the channel in a parsed feed. appcastUrl() encodes the
 * product line first and then fills the template from the settings; failures come back as an empty
 * URL or a null element, which callers must test.
 */
#include "AppcastUrl.h"

#include "util/Settings.h"

#include <QDebug>

QString appcastPathSegment(const QString& productLine)
{
    // The line comes from a device's own report: it names one folder of the
    // update host and can never climb out of it or add markers of its own.
    if (productLine.isEmpty() || productLine == QLatin1String(".")
        || productLine == QLatin1String("..") || productLine.contains(QLatin1Char('/'))) {
        qWarning() << "appcast URL: unusable product line" << productLine;
        return QString();
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(productLine));
}

QUrl appcastUrl(const QString& productLine)
{
    const QString line = appcastPathSegment(productLine);
    if (line.isEmpty())
        return QUrl();
    const QString channel
        = Settings::getValue<bool>(Settings::SECTION_DESKTOP + Settings::USE_STAGING)
        ? QStringLiteral("staging")
        : QStringLiteral("updates");
    const QString pattern
        = Settings::getValue<QString>(Settings::SECTION_DESKTOP + Settings::APPCAST_URL);

    // The inserted text is never scanned again: the line "a b" goes in as "a%20b", whose "%2" a
    // second pass would take for the channel marker.
    QString text;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // After the last character next is null, so a closing "%" is copied as it stands.
        const QChar next = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
        if (c == QLatin1Char('%') && (next == QLatin1Char('1') || next == QLatin1Char('2'))) {
            text += next == QLatin1Char('1') ? line : channel;
            ++i;
        } else {
            text += c;
        }
    }
    const QUrl url(text);
    if (!url.isValid()) {
        qWarning() << "appcast URL: the template gives no URL:" << text;
        return QUrl();
    }
    return url;
}

QUrl appcastEnclosureUrl(const QUrl& feed, const QString& url)
{
    // An enclosure that carries a full URL with its own scheme keeps it, whatever the feed's
    // address.
    return feed.resolved(QUrl(url));
}

QDomElement appcastChannel(const QDomElement& root)
{
    if (root.tagName() != QLatin1String("rss")) {
        qWarning() << "appcast root element is not 'rss'";
        return QDomElement();
    }
    const QDomElement channel = root.firstChildElement(QStringLiteral("channel"));
    if (channel.isNull())
        qWarning() << "no channel in appcast";
    return channel;
}
