#pragma once

#include "JSONRPC.h"

#include <QMetaMethod>
#include <QObject>
#include <QVariant>

// Turns one QObject, its subject, into named methods called with a list of
// variants: arguments are checked against and converted to the declared
// parameter types, and the method runs at once in the calling thread.
// Not thread-safe; call invoke() only in the subject's thread.
class JSONRPCAdapter : public QObject
{
    Q_OBJECT
public:
    explicit JSONRPCAdapter(QObject* parent = nullptr);
    ~JSONRPCAdapter() override;

    void setSubject(QObject* subject, QFlags<QMetaMethod::MethodType> kinds);
    void setPrefix(QString prefix);
    QObject* subject();
    bool callable(const QString& name) const;
    JSONRPC::Error lastError() const;

    QVariant invoke(QVariant id, QString method, QList<QVariant> params, bool* ok = nullptr);
    QString call(const QString& json, bool* ok = nullptr);

    static bool isValidCall(const QVariant& request);

signals:
    void error(JSONRPC::Error error);

private:
    class JSONRPCAdapterPrivate;
    JSONRPCAdapterPrivate* d;
};
