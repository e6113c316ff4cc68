/*
 * Looks up every id the factory lists and keeps the nodes flagged as master, skipping an id whose
 * node comes back null.
 */
#include "KnownMasters.h"

#include "Node.h"
#include "NodeFactory.h"

QList<QSharedPointer<Node>> knownMasterNodes()
{
    QList<QSharedPointer<Node>> masters;
    NodeFactory* factory = NodeFactory::instance();
    const QList<QUuid> ids = factory->getAllNodeIds();
    for (const QUuid& id : ids) {
        const QSharedPointer<Node> node = factory->getNode(id);
        if (node && node->hasFlag(QStringLiteral("master")))
            masters.append(node);
    }
    return masters;
}
