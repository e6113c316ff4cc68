#include "UPnPCDItem.h"

#include "UPnPCDContainer.h"

#include <QDebug>
#include <QTime>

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
        QTime duration = QTime::fromString(text, QStringLiteral("h:mm:ss.zzz"));
        if (!duration.isValid())
            duration = QTime::fromString(text, QStringLiteral("h:mm:ss"));
        if (duration.isValid())
            m_metadata.insert(QStringLiteral("duration"), duration);
        else
            qDebug() << "invalid duration:" << text;
    }
    if (res.hasAttribute(QStringLiteral("size"))) {
        // Files above 2 GiB are common (lossless albums, videos); the size
        // is kept whole rather than cut to an int.
        bool ok = false;
        const qlonglong size = res.attribute(QStringLiteral("size")).toLongLong(&ok, 10);
        m_metadata.insert(QStringLiteral("size"), ok && size >= 0 ? size : qlonglong(0));
    }
    if (res.hasAttribute(QStringLiteral("protocolInfo")))
        parseProtocolInfo(res.attribute(QStringLiteral("protocolInfo")));
    m_metadata.insert(QStringLiteral("res"), res.text());
}

void UPnPCDItem::parseProtocolInfo(const QString& text)
{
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
        const int eq = option.indexOf(QLatin1Char('='));
        if (eq < 0) {
            qWarning() << "UPnPCDItem::parseProtocolInfo: weird option:" << option;
            continue;
        }
        m_metadata.insert(option.left(eq), option.mid(eq + 1));
    }
}
