// Leaks of outside libraries that the leak checker would otherwise report for
// the test programs: D-Bus keeps a buffer for the process once SDL's sound
// drivers have probed for a sound server (freed only by a D-Bus shutdown,
// which a library may not do behind its host's back), SDL keeps a little of
// a device its driver failed to open, and glib (libglib-2.0, under the SFU
// road's GStreamer) keeps its first quark array, made in its library
// constructor, on purpose once GStreamer's types outgrow it (readers look
// quarks up without a lock). SDL's PulseAudio driver drops the handle of
// each device query it makes when a device comes or changes, which libpulse
// (libpulse.so, built without frame pointers, so SDL's frame is not seen)
// allocated.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libpulse.so\n";
}

#include "../webrtc/tests/opensslkept.h"
