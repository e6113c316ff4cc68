/*
 * Supplies main() as two macros, one for test programs that need only a core application and one
 * for those that need a QApplication. Each builds the isolated environment first, then the
 * application, then the test object, and returns what runTests gives as the exit status. Being
 * locals, they go in reverse order: the test object is destroyed while the application still
 * exists, and the temporary home goes last.
 */
#pragma once

#include "RunTests.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtTest/QtTest>

// Test entry points: every test program runs in an isolated home with its
// own XDG folders, so no test reads or writes the user's real settings.
#define ORVANE_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        OrvaneTest::IsolatedEnvironment isolatedEnvironment;                                       \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        return OrvaneTest::runTests(&tc, argc, argv);                                                      \
    }

// The platform plugin is chosen while QApplication is constructed, so the variable must be set
// before that. A value already in the environment, such as xcb, is kept.
#define ORVANE_GUI_TEST_MAIN(TestObject)                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        OrvaneTest::IsolatedEnvironment isolatedEnvironment;                                       \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        return OrvaneTest::runTests(&tc, argc, argv);                                                      \
    }
