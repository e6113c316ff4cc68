/*
 * Splits a URN text into domain, kind, type and version, writes it back, and compares URNs both
 * for equality and for whether an offer satisfies a request. The device() and service() factories
 * build one from parts, the short forms filling in the default domain.
 */
#include "UPnPURN.h"

#include <QStringList>

UPnPURN::UPnPURN(const QString& text)
{
    // Empty parts are kept so that each field stays at its own index.
    const QStringList fields = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (fields.size() != 5 || fields.at(0) != QLatin1String("urn"))
        return;
    m_domain = fields.at(1);
    m_isService = fields.at(2) == QLatin1String("service");
    m_type = fields.at(3);
    bool ok = false;
    // An unreadable version becomes 0, which isComplete() rejects.
    const int version = fields.at(4).toInt(&ok, 10);
    m_version = ok ? version : 0;
}

UPnPURN UPnPURN::device(const QString& domain, const QString& type, int version)
{
    UPnPURN urn;
    urn.m_domain = domain;
    urn.m_type = type;
    urn.m_version = version;
    urn.m_isService = false;
    return urn;
}

UPnPURN UPnPURN::service(const QString& domain, const QString& type, int version)
{
    UPnPURN urn = device(domain, type, version);
    urn.m_isService = true;
    return urn;
}

UPnPURN UPnPURN::device(const QString& type, int version)
{
    return device(DEFAULT_DOMAIN, type, version);
}

UPnPURN UPnPURN::service(const QString& type, int version)
{
    return service(DEFAULT_DOMAIN, type, version);
}

QString UPnPURN::toString() const
{
    if (m_type.isEmpty())
        return QString();
    return QStringLiteral("urn:%1:%2:%3:%4")
        .arg(m_domain, m_isService ? QStringLiteral("service") : QStringLiteral("device"), m_type)
        .arg(m_version);
}

// An offered version 2 satisfies a wanted 1, but not the reverse.
bool UPnPURN::matches(const UPnPURN& wanted) const
{
    return wanted.isComplete() && m_isService == wanted.m_isService && m_domain == wanted.m_domain
        && m_type == wanted.m_type && m_version >= wanted.m_version;
}

// Sorts by domain, then devices before services, then type and version; it looks at the same
// fields as operator==, so ordered containers agree with equality.
bool UPnPURN::operator<(const UPnPURN& other) const
{
    if (m_domain != other.m_domain)
        return m_domain < other.m_domain;
    if (m_isService != other.m_isService)
        return !m_isService;
    if (m_type != other.m_type)
        return m_type < other.m_type;
    return m_version < other.m_version;
}

bool UPnPURN::operator==(const UPnPURN& other) const
{
    return m_domain == other.m_domain && m_isService == other.m_isService && m_type == other.m_type
        && m_version == other.m_version;
}
