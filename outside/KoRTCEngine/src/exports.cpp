/*
 * Exports the C entry points through which a host gets and destroys the one shared engine, created
 * on first request under a mutex, and makes and releases display snapshots.
 */
#include <mutex>

#include "displaysnapshot.h"
#include "engine.h"
#include "enginesettings.h"

namespace {
std::mutex g_instanceMu;
kortc::Engine* g_instance = nullptr;
} // namespace

extern "C" KORTCENGINE_API IKoCloudRTCEngine* GetKoRTCShareInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMu);
    if (!g_instance)
        g_instance = new kortc::Engine(kortc::LibraryEngineSettings());
    return g_instance;
}

extern "C" KORTCENGINE_API void DestroyKoRTCShareInstance()
{
    kortc::Engine* e;
    {
        // Only the pointer is taken under the lock; the engine is deleted after it is released, so
        // its teardown never blocks other callers here.
        std::lock_guard<std::mutex> lock(g_instanceMu);
        e = g_instance;
        g_instance = nullptr;
    }
    delete e;
}

extern "C" KORTCENGINE_API IKoCloudRTCDisplaySnapshot* CreateKoCloudRTCDisplaySnapshot()
{
    return kortc::DisplaySnapshot::Create();
}

extern "C" KORTCENGINE_API void ReleaseKoCloudRTCDisplaySnapshot(IKoCloudRTCDisplaySnapshot* snapshot)
{
    delete static_cast<kortc::DisplaySnapshot*>(snapshot);
}
