/*
 * Matches an information answer to a stored id by map lookup.
 */
#include "DeezerEntityRules.h"

namespace DeezerEntityRules {

bool isFor(const QVariantMap& answer, int id)
{
    const auto found = answer.constFind(QStringLiteral("id"));
    return found == answer.constEnd() || found->toInt() == id;
}

}
