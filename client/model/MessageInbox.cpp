/*
 * Keeps a map of messages by uuid in step with the master's list and tells listeners the
 * difference. Binding a master starts a one-shot timer; its timeout asks for the list, and the
 * answer comes back to gotMessages(), which compares it with the map. Local messages share that
 * map but are answered here instead of at the master. A disconnect unbinds the master and leaves
 * the map as it is.
 */
#include "MessageInbox.h"

#include "CountedWarning.h"
#include "Node.h"

#include <QDebug>

namespace {

// The first list is fetched this long after a master is bound.
const int FIRST_FETCH_DELAY_MS = 5000;

}

MessageInbox::MessageInbox(QObject* parent)
    : QObject(parent)
{
    // Lets the pointer type travel through queued signal connections, which look it up by name.
    qRegisterMetaType<ClientMessagePtr>("ClientMessagePtr");
    startTimer.setSingleShot(true);
    startTimer.setInterval(FIRST_FETCH_DELAY_MS);
    connect(&startTimer, &QTimer::timeout, this, &MessageInbox::messagesChanged);
}

MessageInbox::~MessageInbox()
{
    if (master)
        master->removeSubscriber(this);
}

void MessageInbox::setMaster(QSharedPointer<Node> newMaster)
{
    // The old master is let go first, so that its later disconnect can't unbind the new one.
    if (master) {
        master->removeSubscriber(this);
        disconnect(master.data(), nullptr, this, nullptr);
    }
    master = newMaster;
    startTimer.stop();
    if (!master)
        return;
    master->addSubscriber(this);
    connect(master.data(), &Node::disconnected, this, &MessageInbox::onMasterDisconnect);
    startTimer.start();
}

void MessageInbox::refreshMessages()
{
    if (master)
        master->callWithCallback(QStringLiteral("getMessages"), QVariantList(), this,
                                 "gotMessages", QVariant());
}

void MessageInbox::messagesChanged()
{
    refreshMessages();
}

void MessageInbox::gotMessages(QVariant d)
{
    // Whatever is still in old after the loop has gone from the master. With a and b known and a
    // list of b and c, b moves across as the same object without a signal, c is announced as new,
    // and a is left over.
    QMap<QString, ClientMessagePtr> old = byUuid;
    byUuid.clear();
    const QVariantList list = d.toList();
    CountedWarning duplicates("MessageInbox::gotMessages: ignoring a second message with uuid:");
    for (const QVariant& element : list) {
        const QVariantMap map = element.toMap();
        const QString uuid = map.value(QStringLiteral("uuid")).toString();
        if (old.contains(uuid)) {
            byUuid.insert(uuid, old.take(uuid));
            continue;
        }
        // The first element of a uuid stands; a second one replacing it
        // would leave the first shown with no messageDeleted ever to come.
        if (byUuid.contains(uuid)) {
            duplicates.add(uuid);
            continue;
        }
        const ClientMessagePtr message(new ClientMessage(map));
        byUuid.insert(uuid, message);
        emit newMessage(message);
    }
    emit updated();
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        if (it.value()->isLocal())
            byUuid.insert(it.key(), it.value());
        else
            emit messageDeleted(it.value());
    }
}

void MessageInbox::accept(QString id, QString tag)
{
    const ClientMessagePtr message = messageWithUuid(id);
    if (!message) {
        qWarning() << "MessageInbox::accept: => unknown message id" << id;
        return;
    }
    // The master doesn't know a local message, so the answer ends here and works without a
    // connection.
    if (message->isLocal()) {
        emit messageDeleted(message);
        byUuid.remove(id);
        return;
    }
    if (!master) {
        qWarning() << "MessageInbox::accept: => master is NULL: tag:" << tag;
        return;
    }
    master->call(QStringLiteral("acceptMessage"), QVariantList {id, tag});
}

void MessageInbox::postLocalMessage(ClientMessagePtr message)
{
    if (!message)
        return;
    // The mark makes gotMessages() keep the message and accept() settle it here.
    message->setLocal();
    byUuid.insert(message->uuid(), message);
    emit newMessage(message);
}

ClientMessagePtr MessageInbox::messageWithUuid(const QString& id)
{
    const ClientMessagePtr message = byUuid.value(id);
    if (!message)
        qWarning() << "MessageInbox::messageWithUuid: => no message with id:" << id;
    return message;
}

QList<ClientMessagePtr> MessageInbox::messages() const
{
    return byUuid.values();
}

void MessageInbox::onMasterDisconnect()
{
    setMaster(QSharedPointer<Node>());
}
