/*
 * Fills an item's metadata map from the first res element of its DIDL-Lite entry. The base class
 * reads the title and class first, then the duration, size, protocol fields and resource address
 * are added under plain string keys. url() reads the address back from that same map, so it is
 * empty until an entry with a res element has been read.
 */
#include "UPnPCDItem.h"

#include "LogQuote.h"
#include "UPnPCDContainer.h"

#include <QDebug>
#include <QTime>

namespace {

// Accepts ASCII digits only and leaves the value untouched on failure. The caller must make sure
// that count characters exist at p.
bool readDigits(const QChar* p, int count, int* value)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const ushort c = p[i].unicode();
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// The usual forms "h:mm:ss.zzz" and "h:mm:ss" read by hand: QTime::fromString
// looks up the time zone on every call, which made it the largest single
// cost of reading a page of tracks. Anything else (and any value out of
// range) is left to QTime::fromString, so the results stay the same.
bool readCommonDuration(const QString& text, QTime* duration)
{
    const int size = text.size();
    // The length alone tells the forms apart: 7 is "h:mm:ss" and 11 adds ".zzz", while 8 and 12
    // are the same with a two-digit hour. This also guarantees that the fixed offsets below stay
    // inside the text.
    const int hourDigits = (size == 7 || size == 11) ? 1 : (size == 8 || size == 12) ? 2 : 0;
    if (!hourDigits)
        return false;
    const QChar* p = text.constData();
    int h = 0, m = 0, s = 0, ms = 0;
    // With "3:25:07" the hour takes one digit, so the colons are expected at 1 and 4, the minutes
    // at 2 and the seconds at 5.
    if (!readDigits(p, hourDigits, &h) || p[hourDigits] != QLatin1Char(':')
        || !readDigits(p + hourDigits + 1, 2, &m) || p[hourDigits + 3] != QLatin1Char(':')
        || !readDigits(p + hourDigits + 4, 2, &s))
        return false;
    // Ten characters after the hour mean a fraction is present, as in "3:25:07.250"; without one
    // there are six and ms stays 0.
    if (size - hourDigits == 10
        && (p[hourDigits + 6] != QLatin1Char('.') || !readDigits(p + hourDigits + 7, 3, &ms)))
        return false;
    if (h > 23 || m > 59 || s > 59)
        return false;
    *duration = QTime(h, m, s, ms);
    return true;
}

}

UPnPCDItem::UPnPCDItem(UPnPCDContainer* parent, const QString& id)
    : UPnPCDObject(parent, id)
{
}

QUrl UPnPCDItem::url() const
{
    return QUrl(m_metadata.value(QStringLiteral("res")).toString());
}

void UPnPCDItem::initFromDIDL(const QDomElement& e)
{
    UPnPCDObject::initFromDIDL(e);
    const QDomElement res = firstChildNamed(e, QStringLiteral("res"));
    if (res.isNull())
        return;
    if (res.hasAttribute(QStringLiteral("duration"))) {
        const QString text = res.attribute(QStringLiteral("duration"));
        QTime duration;
        if (!readCommonDuration(text, &duration)) {
            duration = QTime::fromString(text, QStringLiteral("h:mm:ss.zzz"));
            if (!duration.isValid())
                duration = QTime::fromString(text, QStringLiteral("h:mm:ss"));
        }
        if (duration.isValid())
            m_metadata.insert(QStringLiteral("duration"), duration);
        else
            qDebug() << "invalid duration:" << LogQuote::bounded(text);
    }
    if (res.hasAttribute(QStringLiteral("size"))) {
        // Files above 2 GiB are common (lossless albums, videos); the size
        // is kept whole rather than cut to an int.
        bool ok = false;
        const qlonglong size = res.attribute(QStringLiteral("size")).toLongLong(&ok, 10);
        // A size that is negative or not a number is stored as 0, while a missing attribute leaves
        // the key out altogether.
        m_metadata.insert(QStringLiteral("size"), ok && size >= 0 ? size : qlonglong(0));
    }
    if (res.hasAttribute(QStringLiteral("protocolInfo")))
        parseProtocolInfo(res.attribute(QStringLiteral("protocolInfo")));
    // Stored after the protocol options, which share this map, so an option named "res" cannot
    // replace the address.
    m_metadata.insert(QStringLiteral("res"), res.text());
}

void UPnPCDItem::parseProtocolInfo(const QString& text)
{
    // "http-get:*:audio/mpeg:*" gives method "http-get", network "*" and mime "audio/mpeg".
    // value() yields an empty string for a field that is absent, so a short text still sets all
    // three keys.
    const QStringList fields = text.split(QLatin1Char(':'));
    m_metadata.insert(QStringLiteral("method"), fields.value(0));
    m_metadata.insert(QStringLiteral("network"), fields.value(1));
    m_metadata.insert(QStringLiteral("mime"), fields.value(2));
    if (fields.size() < 4)
        return;
    const QStringList options = fields.at(3).split(QLatin1Char(';'));
    for (const QString& option : options) {
        if (option == QLatin1String("*"))
            continue;
        // Only the first equals sign divides the option: "a=b=c" is stored as key "a" with value
        // "b=c".
        const int eq = option.indexOf(QLatin1Char('='));
        if (eq < 0) {
            qWarning() << "UPnPCDItem::parseProtocolInfo: weird option:"
                       << LogQuote::bounded(option);
            continue;
        }
        m_metadata.insert(option.left(eq), option.mid(eq + 1));
    }
}
