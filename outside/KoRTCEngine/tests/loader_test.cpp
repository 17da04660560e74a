// The entry points the meeting client links: the engine library comes in on
// the first call that needs it, and only then.
#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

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

} // namespace
