#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class Node;

// The players the client controls, one or a group, as the main window sees
// them: which nodes, and the name shown for them. Holds the place of the
// model's room object until the shell is built on it.
class ShellRoom : public QObject
{
    Q_OBJECT
public:
    ShellRoom();
    ~ShellRoom() override;

    void setNodes(QList<QSharedPointer<Node>> nodes);
    void setNode(QSharedPointer<Node> node);
    // The first node, null without nodes.
    QSharedPointer<Node> node() const;
    QList<QSharedPointer<Node>> nodes() const;
    // The nodes' names joined with ","; empty without nodes.
    QString name() const;

signals:
    void playbackChanged();

private:
    QList<QSharedPointer<Node>> m_nodes;
};
