#pragma once

#include "ServerParts.h"

#include <QObject>
#include <QSharedPointer>

class Node;

// The desktop source's server object: names the node after the computer,
// announces it as a computer source that never becomes master, serves the
// administration methods and starts remote logging when a tracer is heard.
class DesktopSource : public QObject
{
    Q_OBJECT
public:
    class DesktopSourcePrivate;

    explicit DesktopSource(const ServerParts& parts = ServerParts::standard(),
                           QObject* parent = nullptr);
    ~DesktopSource() override;

    bool init();
    bool shutdown();
    QSharedPointer<Node> master() const;

    DesktopSourcePrivate* server() const { return d; }

private:
    DesktopSourcePrivate* d;
};
