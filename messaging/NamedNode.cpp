/*
 * Answers peers' JSON-RPC questions about this program from Application and Settings, turns a
 * valid heartbeatFrom call into the heardFrom signal, and sends the node information out through
 * NotificationCenter when it changes.
 */
#include "NamedNode.h"

#include "Application.h"
#include "LogQuote.h"
#include "NotificationCenter.h"
#include "Settings.h"

#include <QDebug>

NamedNode::NamedNode(QObject* parent)
    : QObject(parent)
{
}

NamedNode::~NamedNode() = default;

QString NamedNode::id() const
{
    return Application::id().toString();
}

QString NamedNode::name() const
{
    const QString room
        = Settings::getValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME);
    // Unset, it is still a name: the empty text, never a JSON null.
    return room.isNull() ? QStringLiteral("") : room;
}

QString NamedNode::version() const
{
    return Application::version();
}

QString NamedNode::softwareVersion() const
{
    return Application::softwareVersion();
}

QVariant NamedNode::nodeInfo() const
{
    QVariantMap info;
    info.insert(QStringLiteral("name"), name());
    info.insert(QStringLiteral("id"), id());
    info.insert(QStringLiteral("version"), softwareVersion());
    // Runs last, so that a derived class can replace the three entries above as well as add its
    // own.
    addNodeInfo(info);
    return info;
}

// The answer to the call is itself the sign of life, so there is nothing to do here.
void NamedNode::heartbeat() const
{
}

void NamedNode::heartbeatFrom(QString node) const
{
    const QUuid uuid(node);
    if (uuid.isNull()) {
        qWarning() << "heartbeatFrom with invalid node:" << LogQuote::bounded(node);
        return;
    }
    emit heardFrom(uuid);
}

void NamedNode::addNodeInfo(QVariantMap&) const
{
}

void NamedNode::nodeInfoChanged()
{
    // The map travels as one argument: RPCNode::onNotify takes this notification only with exactly
    // one.
    NotificationCenter::instance()->notify(QStringLiteral("nodeInfoChanged"),
                                           QVariantList {nodeInfo()});
}
