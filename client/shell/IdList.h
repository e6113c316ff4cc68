#pragma once

#include <QList>
#include <QMetaType>
#include <QUuid>

// Several rooms at once, in the room selection's signals and slots.
typedef QList<QUuid> IdList;
