// The media player's exported surface: the hub and its handler, nothing of
// the player thread's insides.

#include <Inkwell/mediaplayerhub.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

TEST(MediaPlayerExports, HubAndHandlerOutInsidesHidden)
{
    // Taking an address keeps the library among the test's dependencies.
    long (CMediaPlayerHub::*volatile start)(const wchar_t*, const uint32_t&) = &CMediaPlayerHub::Start;
    ASSERT_TRUE(start != nullptr);
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_NE(dlsym(self, "_ZN15CMediaPlayerHubC1EP19CMediaPlayerHandler"), nullptr);
    EXPECT_NE(dlsym(self, "_ZN15CMediaPlayerHub5StartEPKwRKj"), nullptr);
    EXPECT_NE(dlsym(self, "_ZTV19CMediaPlayerHandler"), nullptr);
    EXPECT_EQ(dlsym(self, "_ZN16CMediaPlayerImpl10PumpEventsEv"), nullptr);
    EXPECT_EQ(dlsym(self, "_Z25MediaPlayerThreadRoutinueRKmRKSt10shared_ptrIN12ThreadPoolV414task_data_baseEE"),
              nullptr);
    EXPECT_EQ(dlsym(self, "_Z10FfplayOpenPKcSt10shared_ptrI18video_frame_pool_tES3_S1_I18audio_frame_pool_tE"),
              nullptr);
    dlclose(self);
}
