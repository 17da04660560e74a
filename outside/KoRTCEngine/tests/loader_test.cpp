// The entry points the meeting client links: the engine library comes in on
// the first call that needs it, and only then.
#include <KoRTCEngine/IKoCloudRTCEngine.h>
#include <KoRTCEngine/loader.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <thread>

namespace {

bool EngineLoaded()
{
    void* handle = dlopen("libKoRTCEngine.so", RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST(EngineLoader, TheEngineComesInWithTheFirstCallThatNeedsItAndStaysOne)
{
    ASSERT_FALSE(EngineLoaded()) << "the program must not start with the engine";
    // Destroying what was never made loads nothing.
    DestroyKoRTCShareInstance();
    EXPECT_FALSE(EngineLoaded());

    IKoCloudRTCEngine* engine = GetKoRTCShareInstance();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(EngineLoaded());
    EXPECT_EQ(GetKoRTCShareInstance(), engine);
    // The engine's own instance: destroyed, the next call makes a new one.
    DestroyKoRTCShareInstance();
    IKoCloudRTCEngine* again = GetKoRTCShareInstance();
    ASSERT_NE(again, nullptr);
    DestroyKoRTCShareInstance();
}

// After the test above in a whole run, the engine is in already; alone,
// the load happens on the helper thread without any call asking for it.
TEST(EngineLoader, ALoadStartedInTheBackgroundBringsTheEngineWithoutACall)
{
    KoRTCEngineLoadInBackground();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!EngineLoaded() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(EngineLoaded());
    IKoCloudRTCEngine* engine = GetKoRTCShareInstance();
    ASSERT_NE(engine, nullptr);
    DestroyKoRTCShareInstance();
}

} // namespace
