// Leaks of outside libraries that the leak checker would otherwise report for
// the channel tests: Qt's offscreen platform plugin (libqoffscreen) makes its
// screen with QScreen's constructor and does not free it when the
// application object goes.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}
