#pragma once

#include <QMetaType>
#include <QString>

// A UPnP device or service type: "urn:<domain>:device|service:<type>:<version>".
class UPnPURN
{
public:
    inline static const QString DEFAULT_DOMAIN = QStringLiteral("schemas-upnp-org");

    UPnPURN() = default;
    // Parses the text form; a text that does not parse leaves the default.
    explicit UPnPURN(const QString& text);

    static UPnPURN device(const QString& domain, const QString& type, int version);
    static UPnPURN service(const QString& domain, const QString& type, int version);
    static UPnPURN device(const QString& type, int version);
    static UPnPURN service(const QString& type, int version);

    QString domain() const { return m_domain; }
    QString type() const { return m_type; }
    int version() const { return m_version; }
    bool isService() const { return m_isService; }
    void setDomain(const QString& domain) { m_domain = domain; }
    void setType(const QString& type) { m_type = type; }
    void setVersion(int version) { m_version = version; }
    void setIsService(bool isService) { m_isService = isService; }

    // A non-empty type and a version above 0.
    bool isComplete() const { return !m_type.isEmpty() && m_version > 0; }

    // A null string when the type is empty.
    QString toString() const;

    // Asked of an offered URN: does it satisfy the wanted one? The wanted one
    // must be complete; kind, domain and type equal; the offered version at
    // least the wanted one.
    bool matches(const UPnPURN& wanted) const;

    bool operator<(const UPnPURN& other) const;
    bool operator==(const UPnPURN& other) const;
    bool operator!=(const UPnPURN& other) const { return !(*this == other); }

private:
    QString m_domain;
    QString m_type;
    int m_version = -1;
    bool m_isService = false;
};

Q_DECLARE_METATYPE(UPnPURN)
