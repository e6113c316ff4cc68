#pragma once

#include <QModelIndex>
#include <QVariantMap>

namespace TuneInStation {

// What a room is handed to play the station of a TuneIn list row: "type"
// "TuneIn", the row's guide id as "uuid" and text as "name" (the variants
// the model gives), and the selected user's TuneIn serial.
QVariantMap streamDescription(const QModelIndex& index);

}
