#pragma once

#include "SourceManagerPart.h"

class SourceManager;

// The library registry as the server base drives it: it owns the
// SourceManager, which is also the object served over JSON-RPC.
class LibrarySourceManager : public SourceManagerPart
{
public:
    LibrarySourceManager();
    ~LibrarySourceManager() override;

    QObject* callable() override;
    bool init() override;
    void setMaster(QSharedPointer<Node> master) override;
    void shutdown() override;

    SourceManager* manager() const { return m_manager; }
    // The SourceManager behind a part, or null when it is some other part.
    static SourceManager* managerOf(SourceManagerPart* part);

private:
    SourceManager* m_manager;

    LibrarySourceManager(const LibrarySourceManager&) = delete;
    LibrarySourceManager& operator=(const LibrarySourceManager&) = delete;
};
