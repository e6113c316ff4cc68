#pragma once

#include "Node.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QVariantMap>

// A node in this process that records every call, with the node's name and
// when it was made, in a log shared by several nodes: the order in which a
// room reaches its players is exact here, as no network comes between.
class RecordingNode : public Node
{
    Q_OBJECT
public:
    struct Call
    {
        QString node;
        QString method;
        QVariantList params;
        qint64 at; // ms on the shared clock
    };

    RecordingNode(const QString& name, QList<Call>* log, const QElapsedTimer* clock)
        : m_name(name)
        , m_uuid(QUuid::createUuid())
        , m_log(log)
        , m_clock(clock)
    {
    }

    QString name() const override { return m_name; }
    QUuid id() const override { return m_uuid; }
    QString type() const override { return QStringLiteral("pellor"); }
    quint16 httpPort() const override { return 50003; }
    QVariant infoData(QString key) const override { return info.value(key); }
    QString softwareVersion() const override { return version; }
    QString hardwareVersion() const override { return QStringLiteral("1"); }
    bool hasFlag(QString) const override { return false; }
    QHostAddress address() const override { return QHostAddress::LocalHost; }
    bool isLocal() const override { return true; }
    bool isConnected() const override { return true; }

    void call(const QString& method, const QVariantList& params) override { record(method, params); }
    QVariant synchronousCall(const QString& method, const QVariantList& params) override
    {
        record(method, params);
        return QVariant();
    }
    void callWithCallback(const QString& method, const QVariantList& params, QObject*,
                          const char*, QVariant) override
    {
        record(method, params);
    }
    void addSubscriber(QObject* subscriber) override { subscribers << subscriber; }
    void removeSubscriber(QObject* subscriber) override { subscribers.removeAll(subscriber); }

    QVariantMap info;
    QString version = QStringLiteral("2.3.20060");
    QList<QObject*> subscribers;

private:
    void record(const QString& method, const QVariantList& params)
    {
        m_log->append(Call {m_name, method, params, m_clock->elapsed()});
    }

    QString m_name;
    QUuid m_uuid;
    QList<Call>* m_log;
    const QElapsedTimer* m_clock;
};
