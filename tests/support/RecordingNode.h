#pragma once

#include "Node.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

// A node in this process that records every call, with the node's name, the
// user data of a callback and when it was made, in a log shared by several
// nodes: the order in which a room reaches its players is exact here, as no
// network comes between. Calls are not answered unless an answer is scripted
// for their method: a value at once, a value late, a value held back until
// the test delivers it (so answers can be made to arrive in any order), or
// an error.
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
        QVariant userData = QVariant(); // of a call with a callback
    };

    // How a method is answered; None (the default) never answers.
    struct Answer
    {
        enum Kind { None, Value, Late, Held, Error };
        Kind kind = None;
        QVariant value;
        int delayMs = 0;
        JSONRPC::Error error;
    };

    RecordingNode(const QString& name, QList<Call>* log, const QElapsedTimer* clock)
        : m_name(name)
        , m_uuid(QUuid::createUuid())
        , m_log(log)
        , m_clock(clock)
    {
    }

    // Scripted answers, by method.
    void answer(const QString& method, const QVariant& value)
    {
        m_answers.insert(method, Answer {Answer::Value, value, 0, {}});
    }
    void answerLate(const QString& method, const QVariant& value, int delayMs)
    {
        m_answers.insert(method, Answer {Answer::Late, value, delayMs, {}});
    }
    // Answers with value only when deliverHeld is called.
    void hold(const QString& method, const QVariant& value)
    {
        m_answers.insert(method, Answer {Answer::Held, value, 0, {}});
    }
    void fail(const QString& method, const JSONRPC::Error& error)
    {
        m_answers.insert(method, Answer {Answer::Error, QVariant(), 0, error});
    }
    void mute(const QString& method) { m_answers.remove(method); }

    // Delivers the newest (or the oldest) answer held back, with the value
    // held when its call was made; false when none is held.
    bool deliverHeld(bool newest = true)
    {
        if (m_held.isEmpty())
            return false;
        const HeldAnswer held = newest ? m_held.takeLast() : m_held.takeFirst();
        if (held.target)
            invokeCallback(held.target, held.slot.constData(), held.userData, held.value);
        return true;
    }

    QString name() const override { return m_name; }
    QUuid id() const override { return m_uuid; }
    QString type() const override { return nodeType; }
    quint16 httpPort() const override { return 50003; }
    QVariant infoData(QString key) const override { return info.value(key); }
    QString softwareVersion() const override { return version; }
    QString hardwareVersion() const override { return QStringLiteral("1"); }
    bool hasFlag(QString flag) const override { return flags.contains(flag); }
    QHostAddress address() const override { return QHostAddress::LocalHost; }
    bool isLocal() const override { return true; }
    bool isConnected() const override { return true; }

    void call(const QString& method, const QVariantList& params) override
    {
        record(method, params, QVariant());
        if (m_answers.value(method).kind == Answer::Error)
            emit error(m_nextId++, m_answers.value(method).error);
    }
    // A late answer blocks the caller as a synchronous call does, and comes
    // too late (invalid) once network/rpc-timeout has passed; an unscripted
    // call is invalid at once.
    QVariant synchronousCall(const QString& method, const QVariantList& params) override
    {
        record(method, params, QVariant());
        const Answer answer = m_answers.value(method);
        switch (answer.kind) {
        case Answer::Value:
            return answer.value;
        case Answer::Late: {
            const int timeout
                = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT);
            QThread::msleep(ulong(qMin(answer.delayMs, timeout)));
            return answer.delayMs < timeout ? answer.value : QVariant();
        }
        case Answer::Error:
            emit error(m_nextId++, answer.error);
            return QVariant();
        case Answer::Held: // a caller that blocks cannot be answered later
        case Answer::None:
            break;
        }
        // Unanswered: invalid at once, as the callers' tests expect.
        return QVariant();
    }
    // A scripted value reaches the receiver's slot from the event loop, with
    // the user data first when it is valid; an error reaches no slot.
    void callWithCallback(const QString& method, const QVariantList& params, QObject* receiver,
                          const char* slot, QVariant userData) override
    {
        record(method, params, userData);
        const Answer answer = m_answers.value(method);
        if (answer.kind == Answer::Error) {
            emit error(m_nextId++, answer.error);
            return;
        }
        if (answer.kind == Answer::Held) {
            m_held.append(HeldAnswer {QPointer<QObject>(receiver), QByteArray(slot), userData,
                                      answer.value});
            return;
        }
        if (answer.kind != Answer::Value && answer.kind != Answer::Late)
            return;
        const QPointer<QObject> target(receiver);
        const QByteArray slotName(slot);
        QTimer::singleShot(answer.kind == Answer::Late ? answer.delayMs : 0, this,
                           [target, slotName, userData, answer] {
                               if (target)
                                   invokeCallback(target, slotName.constData(), userData,
                                                  answer.value);
                           });
    }
    void addSubscriber(QObject* subscriber) override { subscribers << subscriber; }
    void removeSubscriber(QObject* subscriber) override { subscribers.removeAll(subscriber); }

    QVariantMap info;
    QString version = QStringLiteral("2.3.20060");
    QString nodeType = QStringLiteral("pellor");
    // The announced flags ("master", "source"); none by default.
    QStringList flags;
    QList<QObject*> subscribers;

private:
    struct HeldAnswer
    {
        QPointer<QObject> target;
        QByteArray slot;
        QVariant userData;
        QVariant value;
    };

    void record(const QString& method, const QVariantList& params, const QVariant& userData)
    {
        m_log->append(Call {m_name, method, params, m_clock->elapsed(), userData});
    }

    QString m_name;
    QUuid m_uuid;
    QList<Call>* m_log;
    const QElapsedTimer* m_clock;
    QHash<QString, Answer> m_answers;
    QList<HeldAnswer> m_held;
    quint16 m_nextId = 1;
};
