// Leaks of outside libraries that the leak checker would otherwise report for
// the link tests: glib (libglib-2.0, under GStreamer) allocates 16 KiB in its
// own library constructor and keeps it for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n";
}
