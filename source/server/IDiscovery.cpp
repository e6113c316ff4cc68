/*
 * Supplies the QObject construction and destruction behind the abstract discovery interface.
 */
#include "IDiscovery.h"

namespace interface {

IDiscovery::IDiscovery(QObject* parent)
    : QObject(parent)
{
}

IDiscovery::~IDiscovery() = default;

}
