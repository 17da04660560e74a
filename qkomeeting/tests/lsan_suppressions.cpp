// Fontconfig keeps its caches for the life of the process, and SDL a little
// of a sound device its driver failed to open; the leak checker of the
// sanitizer build is told so. Test programs only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libSDL2-2.0.so\n";
}
