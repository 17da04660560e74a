// The engine's entry points for programs that link this loader instead of the
// engine: the engine and its media libraries (FFmpeg, SDL, PulseAudio,
// GStreamer, ...) are loaded on the first call, from beside the loader's own
// file, so a program starts and shows its first window without them.
#include "KoRTCEngine/IKoCloudRTCDisplaySnapshot.h"
#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "KoRTCEngine/loader.h"
#include "besideload.h"
#include "enginelibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct EngineApi {
    IKoCloudRTCEngine* (*get)() = nullptr;
    void (*destroy)() = nullptr;
    IKoCloudRTCDisplaySnapshot* (*createSnapshot)() = nullptr;
    void (*releaseSnapshot)(IKoCloudRTCDisplaySnapshot*) = nullptr;
};

// Set once the engine handed out its instance: only then is there anything
// to destroy.
std::atomic<bool> g_instanceGiven{false};

// Null when the engine cannot be loaded (said once on stderr): every entry
// point then answers as the engine does when it has nothing to give.
const EngineApi* Engine()
{
    static std::once_flag once;
    static EngineApi api;
    static bool loaded = false;
    std::call_once(once, [] {
        void* library = nullptr;
        const std::string file = kortc::EngineLibraryFile();
        const std::string folder = kortc::ModuleFolderOf(reinterpret_cast<const void*>(&Engine));
        if (!folder.empty())
            library = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* e = dlerror();
            std::fprintf(stderr, "%s not loaded: %s\n", file.c_str(), e ? e : "");
            return;
        }
        // Looked up in the engine's own library: this file defines the same names.
        loaded = kortc::FindSymbol(library, "GetKoRTCShareInstance", api.get) &&
                 kortc::FindSymbol(library, "DestroyKoRTCShareInstance", api.destroy) &&
                 kortc::FindSymbol(library, "CreateKoCloudRTCDisplaySnapshot", api.createSnapshot) &&
                 kortc::FindSymbol(library, "ReleaseKoCloudRTCDisplaySnapshot", api.releaseSnapshot) &&
                 reinterpret_cast<void*>(api.get) != reinterpret_cast<void*>(&GetKoRTCShareInstance);
        if (!loaded)
            std::fprintf(stderr, "%s lacks an entry point of the engine\n", file.c_str());
    });
    return loaded ? &api : nullptr;
}

} // namespace

void KoRTCEngineLoadInBackground()
{
    // Detached: a call that needs the engine meanwhile waits for this load.
    std::thread([] { Engine(); }).detach();
}

extern "C" IKoCloudRTCEngine* GetKoRTCShareInstance()
{
    const EngineApi* api = Engine();
    IKoCloudRTCEngine* engine = api ? api->get() : nullptr;
    if (engine)
        g_instanceGiven = true;
    return engine;
}

extern "C" void DestroyKoRTCShareInstance()
{
    // Nothing to destroy before the engine handed out its instance: it is
    // not loaded for that, and a load still going on in the background is
    // not waited for (a program ending meanwhile would wait on it from its
    // exit handlers).
    if (!g_instanceGiven)
        return;
    if (const EngineApi* api = Engine())
        api->destroy();
}

extern "C" IKoCloudRTCDisplaySnapshot* CreateKoCloudRTCDisplaySnapshot()
{
    const EngineApi* api = Engine();
    return api ? api->createSnapshot() : nullptr;
}

extern "C" void ReleaseKoCloudRTCDisplaySnapshot(IKoCloudRTCDisplaySnapshot* snapshot)
{
    if (!snapshot)
        return;
    if (const EngineApi* api = Engine())
        api->releaseSnapshot(snapshot);
}
