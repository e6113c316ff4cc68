#pragma once

#include <QList>
#include <QSharedPointer>

class Node;

// Every node the node factory knows whose flags contain "master", in the
// factory's id order.
QList<QSharedPointer<Node>> knownMasterNodes();
