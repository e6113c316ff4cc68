/*
 * Hands the parent to the interface base and adds no state.
 */
#include "DiscoveryPart.h"

DiscoveryPart::DiscoveryPart(QObject* parent)
    : interface::IDiscovery(parent)
{
}

DiscoveryPart::~DiscoveryPart() = default;
