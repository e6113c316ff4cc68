/*
 * Passes the server base's calls on to the one SourceManager created with this object and deleted
 * with it; init() returns true whatever happens inside.
 */
#include "LibrarySourceManager.h"

#include "Node.h"
#include "SourceManager.h"

LibrarySourceManager::LibrarySourceManager()
    : m_manager(new SourceManager)
{
}

LibrarySourceManager::~LibrarySourceManager()
{
    delete m_manager;
}

QObject* LibrarySourceManager::callable()
{
    return m_manager;
}

bool LibrarySourceManager::init()
{
    m_manager->init();
    return true;
}

void LibrarySourceManager::setMaster(QSharedPointer<Node> master)
{
    m_manager->setMaster(master);
}

void LibrarySourceManager::shutdown()
{
    m_manager->shutdown();
}

SourceManager* LibrarySourceManager::managerOf(SourceManagerPart* part)
{
    // A null part or one of another type fails the cast and gives null.
    auto* library = dynamic_cast<LibrarySourceManager*>(part);
    return library ? library->manager() : nullptr;
}
