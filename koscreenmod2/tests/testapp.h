#pragma once

#include <QApplication>

// The one application object of a test program, made on first use on the
// main thread (gtest runs the tests there).
inline QApplication* testApp()
{
    static int argc = 1;
    static char name[] = "KOScreenMod2_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}
