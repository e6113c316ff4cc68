#pragma once

#include <QDateTime>
#include <QDebug>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// A system message as the master sends it (or as this client builds it):
// a value around its map. Shared by pointer, so that the inbox and every
// view that shows a message hold the same object.
class ClientMessage
{
public:
    ClientMessage() = default;
    // A copy of map with the texts it shows (subject, body, choice names)
    // cut to their bounds.
    explicit ClientMessage(const QVariantMap& map);
    virtual ~ClientMessage();

    QString uuid() const;
    QString origin() const;
    QString subject() const;
    QString body() const;
    int code() const;
    int style() const;
    QDateTime stamp() const;
    int priority() const;
    bool isLocal() const;
    void setLocal();

    // A value of the message's "payload" map; def when there is none.
    QVariant data(const QString& key, const QVariant& def = QVariant()) const;
    QStringList choiceNames() const;
    QStringList choiceTags() const;
    // The tag of the first choice of that name; a null string when none.
    QString tagForChoice(const QString& choice) const;

    QVariantMap messageMap() const { return m_messageMap; }

    static QSharedPointer<ClientMessage> createInfoNotice(
        const QString& subject, const QString& body);
    static QSharedPointer<ClientMessage> createCriticalNotice(
        const QString& subject, const QString& body);

private:
    static QSharedPointer<ClientMessage> createNotice(
        const QString& subject, const QString& body, int priority);
    QVariantList choices() const;

    QVariantMap m_messageMap;
};

using ClientMessagePtr = QSharedPointer<ClientMessage>;

// Messages are the same message when their uuids are.
bool operator==(const ClientMessage& a, const ClientMessage& b);
bool operator!=(const ClientMessage& a, const ClientMessage& b);

QDebug& operator<<(QDebug& debug, const ClientMessage& message);

Q_DECLARE_METATYPE(ClientMessagePtr)
