#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The common part of an HTTP/1.x message head: a start line (written by the
// request and response subclasses) and an ordered list of header fields whose
// names compare without regard to letter case. Used for GENA requests and
// answers and for SSDP datagrams, which are HTTP heads without a body.
class HTTPHeader
{
public:
    virtual ~HTTPHeader();

    bool isValid() const { return m_valid; }

    bool hasKey(const QString& key) const;
    // The value of the first field named key (any letter case); a null
    // string when there is none.
    QString value(const QString& key) const;
    QStringList allValues(const QString& key) const;
    QStringList keys() const;
    QList<QPair<QString, QString>> values() const { return m_values; }

    // Replaces the first field named key, or appends one; later fields of the
    // same name are dropped.
    void setValue(const QString& key, const QString& value);
    void addValue(const QString& key, const QString& value);
    void removeValue(const QString& key);
    void removeAllValues(const QString& key);

    bool hasContentLength() const;
    // The Content-Length value; -1 when absent or not a non-negative number.
    qint64 contentLength() const;
    void setContentLength(qint64 length);
    QString contentType() const;
    void setContentType(const QString& type);

    int majorVersion() const { return m_major; }
    int minorVersion() const { return m_minor; }

    // The start line, the fields and the empty line, each ending in CR LF.
    QString toString() const;

protected:
    HTTPHeader();
    HTTPHeader(const HTTPHeader&) = default;
    HTTPHeader& operator=(const HTTPHeader&) = default;

    // Parses a head whose lines end in CR LF or in LF alone; parsing stops
    // at the first empty line. A field line beginning with white space
    // continues the previous field.
    bool parse(const QString& text);
    void setValid(bool valid) { m_valid = valid; }
    void setVersion(int major, int minor);
    static bool parseVersion(const QString& text, int& major, int& minor);

    virtual bool parseStartLine(const QString& line) = 0;
    virtual QString startLine() const = 0;

private:
    bool m_valid = false;
    int m_major = 1;
    int m_minor = 1;
    QList<QPair<QString, QString>> m_values;
};
