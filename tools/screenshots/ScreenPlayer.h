/*
 * Stands in for a networked player with fixed identity values and no traffic. Two questions get an
 * answer, playbackInfo with the report and isDigitalOutEnabled with the flag, both given at
 * construction. Answers arrive through the event loop, so a screen has to let events run before it
 * shows them.
 */
#pragma once

#include "Node.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

// A player in this process that answers a room's questions (and the
// transport strip's) with what the screen shows.
class ScreenPlayer : public Node
{
public:
    ScreenPlayer(const QVariantMap& report, bool digital)
        : m_report(report)
        , m_digital(digital)
    {
    }

    QString name() const override { return QStringLiteral("Living Room"); }
    QUuid id() const override { return m_id; }
    QString type() const override { return QStringLiteral("pellor"); }
    quint16 httpPort() const override { return 50003; }
    QVariant infoData(QString) const override { return QVariant(); }
    QString softwareVersion() const override { return QStringLiteral("2.3.20060"); }
    QString hardwareVersion() const override { return QStringLiteral("1"); }
    bool hasFlag(QString) const override { return false; }
    QHostAddress address() const override { return QHostAddress::LocalHost; }
    bool isLocal() const override { return true; }
    bool isConnected() const override { return true; }
    void call(const QString&, const QVariantList&) override {}
    QVariant synchronousCall(const QString&, const QVariantList&) override { return QVariant(); }
    void callWithCallback(const QString& method, const QVariantList&, QObject* receiver,
                          const char* slot, QVariant userData) override
    {
        QVariant result;
        // Any other method returns here, and its receiver is never called back.
        if (method == QLatin1String("playbackInfo"))
            result = m_report;
        else if (method == QLatin1String("isDigitalOutEnabled"))
            result = m_digital;
        else
            return;
        // The receiver may be deleted before the timer fires; the guarded pointer is null by then
        // and the answer is dropped.
        QPointer<QObject> target(receiver);
        // Only the slot's pointer is captured, so its text must outlive this call, as a SLOT()
        // literal does.
        QTimer::singleShot(0, [target, slot, userData, result] {
            if (target)
                invokeCallback(target, slot, userData, result);
        });
    }
    void addSubscriber(QObject*) override {}
    void removeSubscriber(QObject*) override {}

private:
    // Random for each player, but constant for its lifetime.
    QUuid m_id = QUuid::createUuid();
    QVariantMap m_report;
    bool m_digital;
};
