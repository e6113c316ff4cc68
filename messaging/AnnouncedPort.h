#pragma once

#include <QVariant>

// The port an announcement names: a whole number from 1 to 65535. Taken as
// 16 bits, -1, 70000 or 1e308 would name some other port (65535, 4464, 0),
// and a text is no number at all: such an announcement names no port, and
// false is returned with *port unchanged.
bool readAnnouncedPort(const QVariant& value, quint16* port);
