#pragma once

#include <QString>

namespace OrvaneTest {

// A path CTest hands the test in its environment: a program of this build
// (ORVANE_SOURCE_PROGRAM, ORVANE_CLIENT_PROGRAM, ORVANE_TRACER_PROGRAM for
// every test, helpers as their tests' CMakeLists.txt says) or a folder of the
// checkout (ORVANE_SOURCE_DIR). No absolute path is compiled into a test, so
// a clone in another folder compiles nothing again. Missing, the test stops
// with a message: it was not started by CTest.
QString buildPath(const char* variable);

} // namespace OrvaneTest
