#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

// The vocabulary both ends of a JSON-RPC connection share: errors, the
// message separator and the writers of answers. Messages carry no version
// member, every answer and notification has "error", and each message on
// the wire is followed by SEPARATOR.
namespace JSONRPC {

class Error
{
public:
    Error() = default;
    Error(int code, const QString& message)
        : code(code)
        , message(message)
    {
    }

    int code = 0;
    QString message;
};

// Errors are equal when their codes are.
bool operator==(const Error& left, const Error& right);
bool operator!=(const Error& left, const Error& right);

inline const Error NO_ERROR{0, QStringLiteral("no error")};
inline const Error PARSE_ERROR{-32700, QStringLiteral("parse error")};
inline const Error INVALID_REQUEST_ERROR{-32600, QStringLiteral("invalid request")};
inline const Error METHOD_NOT_FOUND_ERROR{-32601, QStringLiteral("method not found")};
inline const Error INVALID_PARAMS_ERROR{-32602, QStringLiteral("invalid parameters")};
inline const Error INTERNAL_ERROR{-32603, QStringLiteral("internal error")};
inline const Error SERVER_ERROR{-32099, QStringLiteral("server error")};
// Reported by the client itself for a call it did not send: the requests
// already waiting for the peer passed the send limit.
inline const Error SEND_QUEUE_FULL_ERROR{-32001, QStringLiteral("send queue full")};

inline const QByteArray SEPARATOR{"\n\n\n", 3};

QString buildResult(const QVariant& result, const QVariant& id);
QString buildError(JSONRPC::Error error, const QVariant& id);

// Cuts every complete message off the front of a receive buffer. The
// separator is searched only from searchFrom on (bytes already searched
// without success need no second look); searchFrom is updated for the
// bytes left over.
QList<QByteArray> takeMessages(QByteArray& buffer, int& searchFrom);

// A message's bytes as text: UTF-8 up to the first NUL byte.
QString messageText(const QByteArray& message);

}

Q_DECLARE_METATYPE(JSONRPC::Error)
