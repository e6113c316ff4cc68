#pragma once

#include <QVariantMap>

// What the Deezer artist, album and playlist objects share.
namespace DeezerEntityRules {

// Whether an information answer belongs to the object whose id is stored:
// an answer naming another id (a late one for the object shown before) is
// not taken. An answer without an id is taken as it is.
bool isFor(const QVariantMap& answer, int id);

}
