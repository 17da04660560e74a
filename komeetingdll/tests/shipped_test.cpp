// The shipped middle-layer libraries carry no test hooks: those are built
// only into the tests' copies (a hook that turns off the https-only rule of
// upgrade downloads must never reach a user).
#include <gtest/gtest.h>

#include <string>

#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

TEST(ShippedLibraries, ExportNoTestHooks)
{
    for (const char* name : {"libKoMeetingDLL.so", "libKoMTGSignalV103.so", "libKoAccount.so"}) {
        SCOPED_TRACE(name);
        km::test::ChildProcess nm("/usr/bin/nm", {"-DC", "--defined-only", km::test::binDir() + "/" + name});
        ASSERT_TRUE(nm.started());
        std::string line;
        size_t symbols = 0;
        while (nm.readLine(line)) {
            ++symbols;
            for (const char* hook : {"komeeting_test::", "ForTesting", "MTGSignalTesting_", "AllowLoopbackHttp"})
                EXPECT_EQ(line.find(hook), std::string::npos) << line;
        }
        EXPECT_EQ(nm.wait(), 0);
        EXPECT_GT(symbols, 5u) << "nm listed the library's exports";
    }
}
