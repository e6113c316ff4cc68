#include "DCController.h"

DCController::DCController(QObject* parent)
    : QObject(parent)
    , m_room(new Room)
{
    m_room->setParent(this);
}

DCController::~DCController() = default;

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
