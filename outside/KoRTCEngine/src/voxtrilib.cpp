#include "voxtrilib.h"

#include <dlfcn.h>

#include <mutex>

namespace kortc {

namespace {
std::string OwnFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LoadVoxtri), &info) == 0 || !info.dli_fname)
        return std::string();
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

template <typename F>
bool Find(void* library, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}
} // namespace

const VoxtriApi* LoadVoxtri(std::string* error)
{
    static std::once_flag once;
    static VoxtriApi api;
    static bool loaded = false;
    static std::string why;
    std::call_once(once, [] {
        void* library = nullptr;
        const std::string beside = OwnFolder() + "libVoxtri.so";
        if (beside != "libVoxtri.so")
            library = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            library = dlopen("libVoxtri.so", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* e = dlerror();
            why = std::string("libVoxtri.so not loaded: ") + (e ? e : "");
            return;
        }
        loaded = Find(library, "aecQnToKvInit", api.init) && Find(library, "aecQnToKvInitProc", api.process) &&
                 Find(library, "aecQnToKvRelease", api.release) &&
                 Find(library, "aecQnToKvSetEchoCancel", api.setEchoCancel) &&
                 Find(library, "aecQnToKvSetAgc", api.setAgc) && Find(library, "aecQnToKvSetAns", api.setAns) &&
                 Find(library, "aecQnToKvSetNoiseS", api.setNoiseS) &&
                 Find(library, "aecQnToKvSetAiDenoise", api.setAiDenoise);
        if (!loaded)
            why = "libVoxtri.so lacks a function of its interface";
    });
    if (!loaded && error)
        *error = why;
    return loaded ? &api : nullptr;
}

} // namespace kortc
