#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

class QNetworkReply;

// One header of a request's final reply, as the reply lists it.
struct RawHeader
{
    QByteArray name;
    QByteArray value;
};

// One web API request in flight. The caller issues the request on a
// network access manager and wraps the reply at once; the request follows
// redirects, sends GET and DELETE again after a time-out or an error, hands
// the final body to its processor and reports exactly one of complete(int)
// and timeoutOrError(). The receiver of that signal deletes the request
// (deleteLater) and may read the results while the signal is delivered.
class RPCRequest : public QObject
{
    Q_OBJECT
public:
    // Turns an answer body into data; one subclass per kind of answer.
    class Processor
    {
    public:
        virtual ~Processor() = default;
        virtual QVariant process(const QString& body) = 0;
    };

    class RPCRequestPrivate;

    // Takes over the processor (deleted with the request).
    RPCRequest(QNetworkReply* reply, Processor* processor);
    ~RPCRequest() override;

    // Seconds the current and every later attempt may take.
    void setTimeout(int seconds);

    QVariant data() const;
    QVariant rawData() const;
    QUrl finalUrl() const;
    QList<RawHeader> rawHeaders() const;

signals:
    void complete(int status);
    void timeoutOrError();

private:
    QPointer<RPCRequestPrivate> d;
};
