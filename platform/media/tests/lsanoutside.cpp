// Leaks of outside libraries that the leak checker would otherwise report for
// the media tests: SDL (libSDL2) keeps the little state its audio start made
// once for the process (a pthread_once), which SDL_Quit does not free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libSDL2-2.0.so\n";
}
