#pragma once

// The checkout a program was built from, for the benches, fuzz entry points
// and developer tools that run its scripts or read its data files. Only
// cmake/CheckoutDir.cpp has the path compiled in: on the command line of
// every object of a target it would make a clone's compiles differ from
// another's, and miss ccache.
const char* orvaneCheckoutDir();
