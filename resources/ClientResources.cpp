#include "ClientResources.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE requires; the call also keeps the
// linker from dropping the resources of this static library.
static void initResources()
{
    Q_INIT_RESOURCE(client);
    Q_INIT_RESOURCE(skins);
}

void initClientResources()
{
    static const bool done = (initResources(), true);
    Q_UNUSED(done);
}
