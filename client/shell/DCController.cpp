#include "DCController.h"

#include "Room.h"

DCController::DCController(QObject* parent)
    : QObject(parent)
    , m_room(new Room)
{
}

DCController::~DCController()
{
    delete m_room;
}

void DCController::setDiscovery(Discovery* discovery)
{
    m_discovery = discovery;
}

Discovery* DCController::discovery() const
{
    return m_discovery;
}

Room* DCController::room() const
{
    return m_room;
}
