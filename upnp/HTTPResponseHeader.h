#pragma once

#include "HTTPHeader.h"

// The head of an HTTP response: version, status code and reason phrase,
// then the fields.
class HTTPResponseHeader : public HTTPHeader
{
public:
    HTTPResponseHeader();
    HTTPResponseHeader(int code, const QString& reason = QString(), int major = 1, int minor = 1);
    // Parses a response head; isValid() tells whether it was one.
    explicit HTTPResponseHeader(const QString& text);

    void setStatusLine(int code, const QString& reason = QString(), int major = 1, int minor = 1);
    int statusCode() const { return m_code; }
    QString reasonPhrase() const { return m_reason; }

protected:
    bool parseStartLine(const QString& line) override;
    QString startLine() const override;

private:
    int m_code = 0;
    QString m_reason;
};
