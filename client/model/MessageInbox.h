#pragma once

#include "ClientMessage.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

class Node;

// The client's copy of the master's system messages, together with the
// messages the client makes itself (local ones, which never travel). Takes
// the master's list when the master says it changed, announces what is
// new and what has gone, and sends the user's answers back.
class MessageInbox : public QObject
{
    Q_OBJECT
public:
    explicit MessageInbox(QObject* parent = nullptr);
    ~MessageInbox() override;

    void setMaster(QSharedPointer<Node> master);
    void refreshMessages();
    void postLocalMessage(ClientMessagePtr message);
    ClientMessagePtr messageWithUuid(const QString& id);
    // In the order of their uuids as text.
    QList<ClientMessagePtr> messages() const;

signals:
    void newMessage(ClientMessagePtr message);
    void messageDeleted(ClientMessagePtr message);
    void updated();

public slots:
    void accept(QString id, QString tag);

private slots:
    void onMasterDisconnect();
    void messagesChanged();
    void gotMessages(QVariant d);

private:
    QMap<QString, ClientMessagePtr> byUuid;
    QSharedPointer<Node> master;
    QTimer startTimer;
};
