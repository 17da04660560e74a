// Fontconfig and D-Bus (under the X platform) keep caches for the life of
// the process, and glib (libglib-2.0, under the engine's GStreamer) keeps
// its first quark array once GStreamer's types outgrow it; the leak checker
// of the sanitizer build is told so. Test programs only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n";
}
