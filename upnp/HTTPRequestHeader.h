#pragma once

#include "HTTPHeader.h"

// The head of an HTTP request: method, request target and version, then the
// fields. SUBSCRIBE, UNSUBSCRIBE, NOTIFY and M-SEARCH are requests as well.
class HTTPRequestHeader : public HTTPHeader
{
public:
    HTTPRequestHeader();
    HTTPRequestHeader(const QString& method, const QString& path, int major = 1, int minor = 1);
    // Parses a request head; isValid() tells whether it was one.
    explicit HTTPRequestHeader(const QString& text);

    void setRequest(const QString& method, const QString& path, int major = 1, int minor = 1);
    QString method() const { return m_method; }
    QString path() const { return m_path; }

protected:
    bool parseStartLine(const QString& line) override;
    QString startLine() const override;

private:
    QString m_method;
    QString m_path;
};
