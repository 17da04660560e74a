// Leaks of outside libraries that the leak checker of the sanitizer build is
// told of, one by one. Test programs only.
//   libfontconfig: its caches, kept for the life of the process.
//   libdbus-1: the session bus connection the accessibility bridge opens.
//   libSDL2: a little of a sound device its driver failed to open.
//   libqoffscreen (Qt's offscreen platform plugin): its screen, made with
//   QScreen's constructor, is not freed when the application object goes.
//   libglib-2.0: the real engine's GStreamer makes glib drop its first quark
//   array for a larger one, and the old one stays (readers take it unlocked).
//   _dlerror_run (glibc): the error text of a failed dlopen/dlsym, kept per
//   thread; a thread that ends with one pending leaves its 24 bytes.
// The client's programs meet through the real engine's DTLS too.
#include "../../outside/KoRTCEngine/webrtc/tests/opensslkept.h"

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libqoffscreen.so\n"
           "leak:libglib-2.0.so\n"
           "leak:_dlerror_run\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}
