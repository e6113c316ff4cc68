/*
 * Writes result and error answers as JSON text, and cuts the bytes received from a connection into
 * messages and their text.
 */
#include "JSONRPC.h"

#include "JSON.h"
#include "LogQuote.h"

#include <QDebug>
#include <QVariantMap>

namespace JSONRPC {

bool operator==(const Error& left, const Error& right)
{
    return left.code == right.code;
}

bool operator!=(const Error& left, const Error& right)
{
    return !(left == right);
}

QString buildResult(const QVariant& result, const QVariant& id)
{
    QVariantMap answer;
    answer.insert(QStringLiteral("result"), result);
    answer.insert(QStringLiteral("id"), id);
    // An invalid variant stands for null, so a success still has an "error" member; error answers,
    // in turn, have no "result".
    answer.insert(QStringLiteral("error"), QVariant());
    return JSON::VariantToJSON(answer);
}

QString buildError(JSONRPC::Error error, const QVariant& id)
{
    qWarning() << "createError:" << LogQuote::bounded(error.message);
    QVariantMap detail;
    detail.insert(QStringLiteral("code"), error.code);
    detail.insert(QStringLiteral("message"), error.message);
    QVariantMap answer;
    answer.insert(QStringLiteral("error"), detail);
    answer.insert(QStringLiteral("id"), id);
    return JSON::VariantToJSON(answer);
}

QList<QByteArray> takeMessages(QByteArray& buffer, int& searchFrom)
{
    QList<QByteArray> messages;
    int begin = 0;
    // A separator may straddle the bytes searched before and the new ones.
    int from = qMax(0, searchFrom - (SEPARATOR.size() - 1));
    for (;;) {
        // Suppose "a\n\n" was searched before, leaving searchFrom at 3, and "\nb" arrives. The
        // search starts at 3 - 2 = 1 and finds the separator there; "a" is taken, "b" stays and
        // searchFrom becomes 1.
        const int at = buffer.indexOf(SEPARATOR, qMax(from, begin));
        if (at < 0)
            break;
        messages.append(buffer.mid(begin, at - begin));
        begin = at + SEPARATOR.size();
        from = begin;
    }
    // Removed once after the loop, so the remaining bytes are moved a single time however many
    // messages were found.
    if (begin > 0)
        buffer.remove(0, begin);
    searchFrom = buffer.size();
    return messages;
}

QString messageText(const QByteArray& message)
{
    const int nul = message.indexOf('\0');
    if (nul < 0)
        return QString::fromUtf8(message);
    return QString::fromUtf8(message.constData(), nul);
}

}
