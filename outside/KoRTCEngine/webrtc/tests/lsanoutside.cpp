// Leaks of outside libraries that the leak checker would otherwise report for
// the programs that run GStreamer: glib (libglib-2.0) makes its first quark
// array in its library constructor and, once GStreamer's types outgrow it,
// moves to a larger one and keeps the old on purpose (readers look quarks up
// without a lock), 16 KiB for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n";
}

#include "opensslkept.h"
