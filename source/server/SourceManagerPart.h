#pragma once

#include <QSharedPointer>

class Node;
class QObject;

// What the server base needs of the registry of music library sources: the
// object it serves over JSON-RPC, its start and stop, and the master that
// discovery found (null when it is lost).
class SourceManagerPart
{
public:
    virtual ~SourceManagerPart();

    virtual QObject* callable() = 0;
    virtual bool init() = 0;
    virtual void setMaster(QSharedPointer<Node> master) = 0;
    virtual void shutdown() = 0;
};
