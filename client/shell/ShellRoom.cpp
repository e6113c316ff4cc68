/*
 * Keeps the list of controlled nodes for the main window, with null pointers filtered out on entry
 * so that readers can use every element.
 */
#include "ShellRoom.h"

#include "Node.h"

#include <QStringList>

ShellRoom::ShellRoom() = default;

ShellRoom::~ShellRoom() = default;

void ShellRoom::setNodes(QList<QSharedPointer<Node>> nodes)
{
    // name() dereferences each node unchecked and relies on this.
    nodes.removeAll(QSharedPointer<Node>());
    m_nodes = nodes;
}

void ShellRoom::setNode(QSharedPointer<Node> node)
{
    setNodes(node ? QList<QSharedPointer<Node>>{node} : QList<QSharedPointer<Node>>());
}

QSharedPointer<Node> ShellRoom::node() const
{
    return m_nodes.isEmpty() ? QSharedPointer<Node>() : m_nodes.first();
}

QList<QSharedPointer<Node>> ShellRoom::nodes() const
{
    return m_nodes;
}

QString ShellRoom::name() const
{
    QStringList names;
    for (const QSharedPointer<Node>& node : m_nodes)
        names << node->name();
    // Nodes "Den" and "Hall" give "Den,Hall".
    return names.join(QLatin1Char(','));
}
