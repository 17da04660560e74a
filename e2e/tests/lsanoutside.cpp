// Leaks of outside libraries that the leak checker would otherwise report for
// the end-to-end program: libxdo frees the client map of the keyboard
// description it takes from libX11 (XkbGetMap) but not the description
// itself, 72 bytes for each of its instances.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:XkbGetMap\n";
}
