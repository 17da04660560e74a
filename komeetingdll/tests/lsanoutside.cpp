// The real engine's GStreamer under the SFU road: glib (libglib-2.0) keeps
// its first quark array, made in its library constructor, once GStreamer's
// types outgrow it (readers look quarks up without a lock). The leak checker
// of the sanitizer build is told so; test programs only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n";
}
