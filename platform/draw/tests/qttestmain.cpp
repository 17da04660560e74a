// The main of test programs that draw: one QApplication for the whole suite
// (widgets, fonts and images need it).
// Test discovery runs the program without the test environment: without a
// display it falls back to the offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

// Fontconfig keeps its caches for the process, Qt's offscreen platform its
// screen and D-Bus (under X) its connection data; none frees them at exit.
// The leak checker is told so; our own allocations are still checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libqoffscreen.so\nleak:QPlatformScreen::QPlatformScreen\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
