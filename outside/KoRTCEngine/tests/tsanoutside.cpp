// The thread checker's settings for the engine's test programs. The media
// libraries under the links (GStreamer and its plugins, GLib and GIO,
// libnice, OpenSSL) are not built with the checker: it cannot see their own
// locks and futexes, so it would read their synchronisation as races. What
// they touch themselves is left out; everything built here stays watched.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

// GLib's thread pools (GStreamer's streaming tasks, GIO's workers) keep idle
// threads that end on their own, never joined. A picture stamped and handed
// to the track's source reaches the link's probe on the streaming thread
// through GLib's queue, whose lock is a futex the checker cannot see: the
// probe's reads of the stamp and flags written before the hand-over are
// the helper named here; the rest of the probe stays watched.
extern "C" const char* __tsan_default_suppressions()
{
    return "thread:libglib-2.0.so\n"
           "race:ReadHandedPicture\n";
}
