// The older service library's face: the four-argument guest login, the
// websocket login, no IM group relay signals; the newer forms stay out.
#include <Service/accountapi.h>
#include <Service/websocketapi.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

TEST(ServiceV1Exports, OlderCallsInNewerFormsOut)
{
    // Linked without --as-needed: the loader has the library already.
    void* library = dlopen("libServiceV1.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();
    const struct {
        const char* symbol;
        bool exported;
    } cases[] = {
        {"_ZN10AccountApi10GuestLoginEPKwS1_S1_St8functionIFvijjP6IXDataEE", true},
        {"_ZN12WebsocketApi5LoginERKi", true},
        {"_ZN10AccountApi10GuestLoginEPKwS1_S1_iibSt8functionIFvijjP6IXDataEE", false},
        {"_ZN12ServiceEvent6OnSendEv", false},
        {"_ZN12ServiceEvent9OnMessageEv", false},
        {"_ZN4Util4Path16GetIsKoIMChannelEv", false},
        {"_ZN12ServerConfig21GetIsPrivateIpAndPortEv", false},
    };
    for (const auto& c : cases) {
        dlerror();
        EXPECT_EQ(dlsym(library, c.symbol) != nullptr, c.exported) << c.symbol;
    }
    dlclose(library);
}
