/*
 * Resolves the sound library's functions into one static table on the first call, then gives each
 * caller that table, or null and a reason.
 */
#include "voxtrilib.h"

#include "besideload.h"

#include <dlfcn.h>

#include <mutex>

namespace kortc {

const VoxtriApi* LoadVoxtri(std::string* error)
{
    // A failure is final too: later calls skip the lambda and return the same outcome.
    static std::once_flag once;
    static VoxtriApi api;
    static bool loaded = false;
    static std::string why;
    std::call_once(once, [] {
        void* library = nullptr;
        const std::string beside = ModuleFolderOf(reinterpret_cast<const void*>(&LoadVoxtri)) + "libVoxtri.so";
        // An empty folder leaves the bare name, which the search below tries anyway.
        if (beside != "libVoxtri.so")
            library = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            library = dlopen("libVoxtri.so", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* e = dlerror();
            why = std::string("libVoxtri.so not loaded: ") + (e ? e : "");
            return;
        }
        // The chain stops at the first missing symbol, so the table is given out only when all
        // eight were found.
        loaded = FindSymbol(library, "aecQnToKvInit", api.init) && FindSymbol(library, "aecQnToKvInitProc", api.process) &&
                 FindSymbol(library, "aecQnToKvRelease", api.release) &&
                 FindSymbol(library, "aecQnToKvSetEchoCancel", api.setEchoCancel) &&
                 FindSymbol(library, "aecQnToKvSetAgc", api.setAgc) && FindSymbol(library, "aecQnToKvSetAns", api.setAns) &&
                 FindSymbol(library, "aecQnToKvSetNoiseS", api.setNoiseS) &&
                 FindSymbol(library, "aecQnToKvSetAiDenoise", api.setAiDenoise);
        if (!loaded)
            why = "libVoxtri.so lacks a function of its interface";
    });
    // The kept reason reaches every failed call that passes a string, not just the first.
    if (!loaded && error)
        *error = why;
    return loaded ? &api : nullptr;
}

} // namespace kortc
