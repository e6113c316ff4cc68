#pragma once

#include "NamedNode.h"

class DesktopSource;

// The desktop source's administration methods over JSON-RPC, besides the
// identity methods of every node.
class DesktopSourceAdmin : public NamedNode
{
    Q_OBJECT
public:
    static constexpr int MIN_CLIENT_VERSION = 16217;
    static constexpr int MINIMUM_CLIENT_VERSION = 20060;

    explicit DesktopSourceAdmin(DesktopSource* source);
    ~DesktopSourceAdmin() override;

    // Asks the program to quit; main then shuts the server down.
    Q_INVOKABLE void shutdown();
    Q_INVOKABLE void setDesignatedAsMaster(bool des);

    void addNodeInfo(QVariantMap& info) const override;

signals:
    void masterDesignated();

private:
    DesktopSource* m_source;
};
