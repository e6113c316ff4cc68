// The checkout's tests folder, built in by this one source: on every test's
// command line (or in the precompiled header all tests share) the path
// would make a clone's compiles differ from another's, and miss ccache.
#include <QString>

namespace OrvaneTest {

QString testsDir()
{
    return QString::fromUtf8(ORVANE_TESTS_DIR);
}

}
