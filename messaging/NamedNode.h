#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

// This program's identity as its JSON-RPC server offers it to peers: id,
// name, versions, node information and the heartbeat methods that remote
// nodes call to keep their connections alive. Register an object of a
// derived class as a callable of the server.
class NamedNode : public QObject
{
    Q_OBJECT
public:
    explicit NamedNode(QObject* parent = nullptr);
    ~NamedNode() override;

    Q_INVOKABLE QString id() const;
    Q_INVOKABLE QString name() const;
    Q_INVOKABLE QString version() const;
    Q_INVOKABLE QString softwareVersion() const;
    Q_INVOKABLE QVariant nodeInfo() const;
    Q_INVOKABLE void heartbeat() const;
    Q_INVOKABLE virtual void heartbeatFrom(QString node) const;

    // Adds or replaces members of the node information.
    virtual void addNodeInfo(QVariantMap& info) const;

public slots:
    // Tells every connected peer the current node information.
    void nodeInfoChanged();

signals:
    void heardFrom(const QUuid& node) const;
};
