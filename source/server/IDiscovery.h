#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>

class Node;

namespace interface {

// The view of discovery that server code sees: whether and which master is
// known, and which other nodes offer music.
class IDiscovery : public QObject
{
    Q_OBJECT
public:
    explicit IDiscovery(QObject* parent = nullptr);
    ~IDiscovery() override;

    virtual bool haveMaster() const = 0;
    virtual bool weAreMaster() const = 0;
    virtual QSharedPointer<Node> master() const = 0;
    virtual QList<QUuid> onlineSourceNodes() const = 0;
    virtual QHostAddress ipForSource(QUuid id) const = 0;

signals:
    void foundMaster();
    void lostMaster();
    void sourcesChanged();
};

}
