// The one object with the checkout's path (see CheckoutDir.h). No Qt
// header, no precompiled header: in a new clone it is the object to
// compile again, in a moment.
#include "CheckoutDir.h"

const char* orvaneCheckoutDir()
{
    return ORVANE_CHECKOUT_DIR;
}
